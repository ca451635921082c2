#!/usr/bin/env python3
"""Sends COUNT wrong sign-ins to PORT on 127.0.0.1 side by side, all released
at once, each for a name of its own, and prints how many got each status:
"401=20 429=20"."""
import collections
import http.client
import sys
import threading
import urllib.parse

port, count = int(sys.argv[1]), int(sys.argv[2])
start = threading.Barrier(count)
statuses = collections.Counter()
lock = threading.Lock()


def sign_in(index):
    body = urllib.parse.urlencode({"username": f"guess{index}", "password": "wrong"})
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.connect()
    start.wait()
    connection.request("POST", "/auth/login", body,
                       {"Content-Type": "application/x-www-form-urlencoded"})
    status = connection.getresponse().status
    with lock:
        statuses[status] += 1


threads = [threading.Thread(target=sign_in, args=(i,)) for i in range(count)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(" ".join(f"{status}={statuses[status]}" for status in sorted(statuses)))
