// What one `set` did, told from the settings read back after it. The server
// applies the parts in a fixed order, stops at the first that fails and keeps
// what the parts before it wrote; so the parts that were asked for and now
// read back as sent were saved, the first that does not is the one that
// failed, and the ones after it were not reached.

// A part's value as sent or as stored, in the form both compare in.
function Word(text) {
  return String(text ?? '').toLowerCase();
}

const kParts = [
  { name: 'title', label: 'title', value: (s) => String(s.login_title ?? '').trim() },
  { name: 'weather', label: 'weather', value: (s) => Word(s.weather_info) },
  { name: 'style', label: 'style', value: (s) => Word(s.login_style) },
  {
    name: 'logo', label: 'logo', section: 'logo',
    value: (s) => (s.enable_logo_customize ? `on ${Word(s.logo_position)}` : 'off'),
  },
  { name: 'logo image', label: 'logo image', section: 'logo', image: 'logo' },
  {
    name: 'background', label: 'background', section: 'background',
    value: (s) => [s.enable_background_customize ? 'on' : 'off', Word(s.background_color),
      s.enable_background_customize ? `${s.only_background_color} ${Word(s.background_position)}` : ''].join(' '),
  },
  { name: 'background image', label: 'background image', section: 'background', image: 'background' },
];

function ImageSent(sent, kind) {
  return Boolean(sent[`${kind}_type`]);
}

function ImageSaved(before, after, kind) {
  return after[`${kind}_seq`] !== before[`${kind}_seq`];
}

// Sorts the parts that `sent` changes from `before` into `saved`, the one
// that `failed` (or null) and the ones `unreached`, as `after` shows them.
export function SortParts(sent, before, after) {
  const report = { saved: [], failed: null, unreached: [] };
  for (const part of kParts) {
    const changed = part.image ? ImageSent(sent, part.image) : part.value(sent) !== part.value(before);
    if (!changed) continue;
    const saved = part.image ? ImageSaved(before, after, part.image) : part.value(sent) === part.value(after);
    if (saved) report.saved.push(part);
    else if (!report.failed) report.failed = part;
    else report.unreached.push(part);
  }
  return report;
}

function Capital(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// "title", "title and style", "title, style and logo". A section whose
// parts are all in the list is named once.
function List(parts) {
  const labels = [];
  for (const part of parts) {
    const whole = part.section && parts.filter((other) => other.section === part.section).length > 1;
    const label = whole ? part.section : part.label;
    if (!labels.includes(label)) labels.push(label);
  }
  return labels.length < 2 ? labels.join('') : `${labels.slice(0, -1).join(', ')} and ${labels.at(-1)}`;
}

// The failed part's name: an image is named as its whole section when
// nothing else of that section was asked for.
function FailedLabel(report) {
  const { failed } = report;
  if (!failed.image) return failed.label;
  const sectionSaved = report.saved.some((part) => part.section === failed.section);
  return sectionSaved ? failed.label : failed.section;
}

// The sentence for `report` when the server stopped at a part it could not
// apply. `cause` says why the failed part failed, and
// `removedImage` names the image kind whose previous image the failed
// installation removed, if any.
export function ReportText(report, cause, removedImage = '') {
  const sentences = [report.saved.length ? `${Capital(List(report.saved))} saved.` : 'Nothing was saved.'];
  if (report.failed) sentences.push(`${Capital(FailedLabel(report))} not changed: ${cause}`);
  else sentences.push(`The server answered: ${cause}`);
  if (report.unreached.length) {
    sentences.push(`${Capital(List(report.unreached))} not saved either: the server stops at the first part that fails.`);
  }
  if (removedImage === 'logo') {
    sentences.push('The logo shown until now was removed: the login page shows the built-in logo until another one is applied.');
  } else if (removedImage === 'background') {
    sentences.push('The background image shown until now was removed: the login page shows the colour alone until another one is applied.');
  }
  return sentences.join(' ');
}

// The sentence for `report` when the request as a whole failed, for a
// reason (`message`) that belongs to no part: the answer may have been lost
// after some parts, or all of them, were saved.
export function InterruptedText(report, message) {
  const unsaved = report.failed ? [report.failed, ...report.unreached] : [];
  if (!report.saved.length) return `Not applied. ${message}`;
  if (!unsaved.length) return `${Capital(List(report.saved))} saved, but the server answered with an error: ${message}`;
  return `${Capital(List(report.saved))} saved; ${List(unsaved)} not. ${message}`;
}
