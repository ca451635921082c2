// Builds the sample settings file of the benchmark from a few families of keys,
// so that its size and its spread of key names are like a real appliance's.
#include "settings_sample.h"

namespace {

const char* const kInterfaces[] = {"eth0", "eth1", "eth2", "eth3", "bond0", "br0"};
const char* const kInterfaceFields[] = {
    "ip",   "netmask", "gateway", "mtu",        "dhcp",   "ipv6_mode", "ipv6_addr",
    "mac",  "speed",   "duplex",  "jumbo",      "vlan",   "wol",       "dns_primary",
    "dns2", "metric",  "enabled", "link_check", "offload"};
const char* const kServices[] = {"smb",  "nfs",     "afp",    "ftp",   "sftp", "ssh",
                                 "snmp", "rsync",   "webdav", "iscsi", "upnp", "bonjour",
                                 "ntp",  "syslog",  "ldap",   "ad",    "ups",  "antivirus",
                                 "dlna", "printer", "vpn",    "proxy", "mail", "backup"};
const char* const kServiceFields[] = {"enable", "port",      "log_level", "max_conn",
                                      "bind",   "timeout",   "charset",   "guest",
                                      "tls",    "allow_ips", "workgroup", "last_change"};
const char* const kVolumes[] = {"vol1", "vol2", "vol3", "usb1", "usb2", "cache1"};
const char* const kVolumeFields[] = {"fs",          "raid_level", "disks",       "size_mb",
                                     "quota",       "encrypted",  "scrub_day",   "snapshot",
                                     "recycle_bin", "mount_opts", "health_check"};

std::string FieldValue(const std::string& field, int n) {
  if (field == "ip" || field == "gateway" || field == "bind" || field == "dns_primary") {
    return "192.168." + std::to_string(n % 250) + "." + std::to_string(10 + n % 200);
  }
  if (field == "netmask") return "255.255.255.0";
  if (field.find("port") != std::string::npos) return std::to_string(1000 + n * 7);
  if (field == "enable" || field == "enabled" || field == "dhcp" || field == "encrypted") {
    return n % 3 == 0 ? "no" : "yes";
  }
  return "value_" + std::to_string(n * 31 % 977);
}

void AddFamily(std::vector<std::string>* lines, const char* prefix, const char* const* names,
               size_t nameCount, const char* const* fields, size_t fieldCount) {
  for (size_t i = 0; i < nameCount; ++i) {
    lines->push_back("# " + std::string(prefix) + " " + names[i]);
    for (size_t f = 0; f < fieldCount; ++f) {
      std::string key = std::string(prefix) + "_" + names[i] + "_" + fields[f];
      lines->push_back(key + "=\"" + FieldValue(fields[f], static_cast<int>(lines->size())) + "\"");
    }
  }
}

template <size_t N, size_t M>
void AddFamily(std::vector<std::string>* lines, const char* prefix, const char* const (&names)[N],
               const char* const (&fields)[M]) {
  AddFamily(lines, prefix, names, N, fields, M);
}

}  // namespace

const SettingsKeys& LoginKeys() {
  static const SettingsKeys keys = {
      {"custom_login_title", "Storage of the design team"},
      {"weather_info", "display"},
      {"login_style", "dark"},
      {"login_logo_customize", "yes"},
      {"login_logo_position", "left"},
      {"login_logo_seq", "17"},
      {"login_logo_ext", ".png"},
      {"login_background_customize", "yes"},
      {"login_only_bgcolor", "no"},
      {"login_background_position", "fill"},
      {"login_background_color", "#1E2A38"},
      {"login_background_seq", "42"},
      {"login_background_ext", ".jpg"},
  };
  return keys;
}

std::string SampleSettingsFile(int lineCount) {
  std::vector<std::string> others;
  AddFamily(&others, "net", kInterfaces, kInterfaceFields);
  AddFamily(&others, "svc", kServices, kServiceFields);
  AddFamily(&others, "storage", kVolumes, kVolumeFields);
  for (int n = 0; static_cast<int>(others.size()) < lineCount; ++n) {
    others.push_back("sys_option_" + std::to_string(n) + "=\"" + FieldValue("", n) + "\"");
  }
  const SettingsKeys& login = LoginKeys();
  size_t otherCount = static_cast<size_t>(lineCount) - login.size();
  size_t gap = otherCount / login.size();
  std::string file;
  size_t nextLogin = 0;
  for (size_t i = 0; i < otherCount; ++i) {
    if (nextLogin < login.size() && i == gap / 2 + nextLogin * gap) {
      file += login[nextLogin].first + "=\"" + login[nextLogin].second + "\"\n";
      ++nextLogin;
    }
    file += others[i] + "\n";
  }
  return file;
}
