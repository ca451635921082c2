// Sending one `set` from the theme page and telling what came of it. A
// session that has ended is renewed on the page and the same request sent
// again; a failure is followed by reading the settings back, so that the page
// says which parts were saved, which one failed and why, and keeps every edit.

import {
  GetLoginSettings, ImageIsThere, InstalledImageUrl, SetLoginSettings,
} from '../assets/api.js';
import { InterruptedText, ReportText, SortParts } from './apply-report.js';

const kRenewWhy = 'Your session has ended. Sign in again to apply your changes: nothing you changed is lost.';

export class Applier {
  // `sources` maps "logo" and "background" to their ImageSource; `say(tone,
  // text)` shows the outcome; `stored()` and `store(settings)` read and keep
  // the page's copy of the stored settings.
  constructor({ keeper, sources, say, stored, store }) {
    Object.assign(this, { keeper, sources, say, stored, store });
  }

  // Sends `params`. Resolves to the settings read back after a success, or
  // null after a failure, which has been reported.
  async Send(params) {
    const before = this.stored();
    this.say('info', 'Applying…');
    try {
      await SetLoginSettings(params, this.keeper.Token());
    } catch (error) {
      if (error.status === 401) {
        if (await this.keeper.Renew(kRenewWhy)) return this.Send(params);
        this.say('error', 'Not applied: you are signed out. Your changes are kept: apply them once you are signed in again.');
        return null;
      }
      await this.ReportFailure(params, before, error);
      return null;
    }
    try {
      const after = await GetLoginSettings();
      this.store(after);
      return after;
    } catch (error) {
      this.say('error', `Applied, but the stored settings could not be read again. ${error.message}`);
      return null;
    }
  }

  async ReportFailure(params, before, error) {
    let after;
    try {
      after = await GetLoginSettings();
    } catch {
      this.say('error', `Not applied. ${error.message} What was saved is not known: the stored settings could not be read.`);
      return;
    }
    this.store(after);
    if (error.code === 4000) {
      this.say('error', 'Nothing was saved: the server refused a value.');
      return;
    }
    const report = SortParts(params, before, after);
    const failedKind = report.failed?.image ?? '';
    this.KeepInstalled(params, before, after, failedKind);
    if (error.code !== 4001) {
      this.say('error', InterruptedText(report, error.message));
      return;
    }
    const failedSource = this.sources[failedKind];
    const cause = failedSource ? await failedSource.FailureCause() : 'the server could not store it.';
    const removed = failedSource && await this.PreviousImageGone(failedKind, before) ? failedKind : '';
    if (removed) failedSource.SetInstalled(0);
    // A shared-folder image joins the history before it is installed.
    await Promise.all(Object.values(this.sources).map((source) => source.RefreshHistory()));
    this.say('error', ReportText(report, cause, removed));
    if (failedSource) failedSource.ShowError(cause.charAt(0).toUpperCase() + cause.slice(1));
  }

  // An image installed by the failed request is now the current one; the
  // others keep their choice, with the sequence number read back.
  KeepInstalled(params, before, after, failedKind) {
    for (const [kind, source] of Object.entries(this.sources)) {
      const seq = after[`${kind}_seq`];
      if (kind !== failedKind && params[`${kind}_type`] && seq !== before[`${kind}_seq`]) source.Reset(seq);
      else source.SetInstalled(seq);
    }
  }

  // A failed installation may have removed the image installed before it.
  async PreviousImageGone(kind, before) {
    const url = InstalledImageUrl(`login_${kind}`, before[`${kind}_seq`]);
    return url !== null && !(await ImageIsThere(url));
  }
}
