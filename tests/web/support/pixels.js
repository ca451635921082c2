// What a person sees change on the screen: two screenshots of the same area
// compared pixel by pixel, counting the pixels whose colours differ by a
// contrast of at least 3:1 (the least that user-interface states need).

// A screenshot of `locator`'s box grown by `margin` CSS pixels on each side.
export async function Snapshot(page, locator, margin = 6) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  const clip = {
    x: Math.max(0, box.x - margin), y: Math.max(0, box.y - margin),
    width: box.width + 2 * margin, height: box.height + 2 * margin,
  };
  return { png: (await page.screenshot({ clip, animations: 'disabled' })).toString('base64'), box };
}

// The number of pixels that changed by 3:1 or more between two snapshots of
// the same area, decoded in `page`.
export function ChangedPixels(page, before, after) {
  return page.evaluate(async ([a, b]) => {
    const decode = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const linear = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    const luminance = (d, i) => 0.2126 * linear(d[i]) + 0.7152 * linear(d[i + 1]) + 0.0722 * linear(d[i + 2]);
    const [first, second] = [await decode(a), await decode(b)];
    let changed = 0;
    for (let i = 0; i < Math.min(first.length, second.length); i += 4) {
      const [l1, l2] = [luminance(first, i), luminance(second, i)];
      if ((Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05) >= 3) changed++;
    }
    return changed;
  }, [before.png, after.png]);
}

// The pixels of a ring `width` CSS pixels thick around a box.
export function RingPixels(box, width = 2) {
  return 2 * width * (box.width + box.height);
}
