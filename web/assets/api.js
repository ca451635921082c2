// The calls the pages make to the host: sign-in, the session, the login
// settings, the image histories and the snapshots of the look, with every
// failure turned into an ApiError whose message says in words what went
// wrong, and whose detail is the server's own sentence, when it gave one.

export const kLoginApi = 'VEXO.Core.Theme.Login';
export const kImageApi = 'VEXO.Core.Theme.Image';

const kModuleMessages = {
  4000: 'The server refused a value.',
  4001: 'The server could not apply or store it.',
  4002: 'This file is not an accepted image type.',
  4003: 'The logo is larger than 2 MiB.',
};

const kHttpMessages = {
  400: 'The request was incomplete.',
  401: 'You are not signed in.',
  403: 'You are not allowed to do this.',
  404: 'The server does not offer this function.',
  413: 'The file is too large for the server.',
  429: 'Too many attempts. Try again later.',
  500: 'The server failed while handling the request.',
  503: 'The server is busy. Try again in a moment.',
  504: 'The server took too long to answer.',
};

export class ApiError extends Error {
  constructor(message, { status = 0, code = 0, detail = '' } = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.detail = detail;
  }
}

export function ApiUrl(api, method, params = {}) {
  const query = new URLSearchParams({ api, version: '1', method, ...params });
  return `/api?${query}`;
}

async function ReadBody(response) {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

// The `data` of an answer with HTTP `status` and the parsed JSON `body`
// (null when it was no JSON), or the ApiError that the answer stands for.
export function AnswerData(status, body) {
  if (status < 200 || status > 299) {
    const message = kHttpMessages[status] ?? `The server answered with status ${status}.`;
    throw new ApiError(message, {
      status, code: body?.error?.code ?? 0, detail: String(body?.error?.message ?? ''),
    });
  }
  if (!body || body.success !== true) {
    const code = body?.error?.code ?? 0;
    const message = kModuleMessages[code] ?? `The request failed (code ${code}).`;
    throw new ApiError(message, { status, code });
  }
  return body.data;
}

// One request; resolves to the `data` of a successful answer.
export async function Call(url, init = {}) {
  let response;
  try {
    response = await fetch(url, { credentials: 'same-origin', ...init });
  } catch {
    throw new ApiError('The server cannot be reached.');
  }
  return AnswerData(response.status, await ReadBody(response));
}

function Form(fields) {
  return new URLSearchParams(
    Object.entries(fields).map(([name, value]) => [name, String(value)]));
}

export function GetLoginSettings() {
  return Call(ApiUrl(kLoginApi, 'get'), { cache: 'no-store' });
}

// Sends the whole settings object: the server applies exactly what it is given.
export function SetLoginSettings(params, csrfToken) {
  return Call('/api', {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrfToken },
    body: Form({ api: kLoginApi, version: 1, method: 'set', ...params }),
  });
}

// The signed-in user, or null when nobody is signed in.
export async function GetSession() {
  const session = await Call('/auth/session', { cache: 'no-store' });
  return session?.signed_in ? session : null;
}

export async function SignIn(username, password) {
  try {
    return await Call('/auth/login', { method: 'POST', body: Form({ username, password }) });
  } catch (error) {
    if (error.status === 401) {
      throw new ApiError('The user name or the password is wrong.', { status: 401 });
    }
    throw error;
  }
}

export function SignOut(csrfToken) {
  return Call('/auth/logout', {
    method: 'POST',
    headers: csrfToken ? { 'X-CSRF-Token': csrfToken } : {},
  });
}

export async function ListHistory(type) {
  const data = await Call(ApiUrl(kImageApi, 'list', { type }), { cache: 'no-store' });
  const revision = String(Date.now());
  return (Array.isArray(data?.list) ? data.list : []).map((entry) => ({ ...entry, revision }));
}

// The installed login image, or null when none was ever installed (sequence
// number 0), so that nobody asks for a file that is not there. The sequence
// number makes a new image a new address: the browser's cache never shows a
// replaced one.
export function InstalledImageUrl(type, seq) {
  return seq !== 0 ? ApiUrl(kImageApi, 'get', { type, seq: String(seq) }) : null;
}

// Whether the image at `url` is there now, asked past the browser's cache.
export async function ImageIsThere(url) {
  try {
    const response = await fetch(url, { cache: 'no-store' });
    await response.body?.cancel();
    return response.ok;
  } catch {
    return false;
  }
}

// A history entry by position. A position names another image after every
// upload, so the address also carries the entry's name and the time its list
// was read: a refreshed list never shows a stale picture.
export function HistoryImageUrl(type, entry, thumbnail) {
  const params = { type, index: String(entry.index), name: entry.filename, rev: entry.revision ?? '' };
  if (thumbnail) params.is_thumbnail = 'true';
  return ApiUrl(kImageApi, 'get', params);
}

// The snapshots of the login look, newest first: { id, time, user, cause,
// login_title, images }.
export async function ListSnapshots() {
  const data = await Call('/host/theme/snapshots', { cache: 'no-store' });
  return Array.isArray(data) ? data : [];
}

// Puts the look of snapshot `id` back; resolves to { restored, snapshot, notes }.
export function RestoreSnapshot(id, csrfToken) {
  return Call(`/host/theme/snapshots/${encodeURIComponent(id)}/restore`, {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrfToken },
  });
}

// The image of `role` ("logo", "background") kept with snapshot `id`, whose
// SHA-256 `sha256` makes the address one the browser may keep: the image of a
// snapshot never changes.
export function SnapshotImageUrl(id, role, sha256) {
  return `/host/theme/snapshots/${encodeURIComponent(id)}/${role}?${new URLSearchParams({ seq: sha256 })}`;
}

// Where an archive of a look is sent (the field "archive"); the page's link
// to /host/theme/export downloads the look installed now.
export const kImportUrl = '/host/theme/import';
