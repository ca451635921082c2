// Uploads: a form with a file sent by XMLHttpRequest, the one call of the
// browser that tells how much of a request body has gone out, which can be
// cancelled while it runs; one into an image history is the common case.

import { AnswerData, ApiError, kImageApi } from './api.js';

export class UploadCancelled extends Error {
  constructor() {
    super('The upload was cancelled.');
    this.name = 'UploadCancelled';
  }
}

function ParsedBody(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Sends the FormData `body` to `url` as a POST with the CSRF token.
// `onProgress` gets the part sent, from 0 to 1. Returns { done, cancel }:
// `done` resolves to the answer's data or rejects with an ApiError, or with
// UploadCancelled once `cancel` has been called.
export function StartFormUpload(url, body, csrfToken, onProgress) {
  const request = new XMLHttpRequest();
  const done = new Promise((resolve, reject) => {
    request.upload.addEventListener('progress', (event) => {
      if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
    });
    request.addEventListener('load', () => {
      try {
        resolve(AnswerData(request.status, ParsedBody(request.responseText)));
      } catch (error) {
        reject(error);
      }
    });
    request.addEventListener('error', () => reject(new ApiError('The server cannot be reached.')));
    request.addEventListener('abort', () => reject(new UploadCancelled()));
  });
  request.open('POST', url);
  request.setRequestHeader('X-CSRF-Token', csrfToken);
  request.send(body);
  return { done, cancel: () => request.abort() };
}

// Sends `file` into the history `type`, as StartFormUpload; `done` resolves
// to the upload's answer (index, filename, path).
export function StartUpload(type, file, csrfToken, onProgress) {
  const body = new FormData();
  body.append('api', kImageApi);
  body.append('version', '1');
  body.append('method', 'upload');
  body.append('type', type);
  body.append('upload_image', file, file.name);
  return StartFormUpload('/api', body, csrfToken, onProgress);
}
