// The share card's frame as a PNG: the page part drawn through an SVG foreignObject
// (modern-screenshot) at twice its size on the theme's background. WebKit may draw such an SVG
// before the images inside it are decoded, giving a blank or icon-less first image: the card's
// images are data URLs decoded before the draw, and on WebKit the library draws the frame
// again once its images are in (its own workaround for Safari, which WebKitGTK shares).
import { domToBlob } from 'modern-screenshot';

/** The image is twice the card's CSS size: the 320 px frame gives 640 px. */
export const sharePixelRatio = 2;

/** The frame (card and surround) as PNG bytes; fails when the frame is not on screen. */
export async function renderFramePng(frame: HTMLElement, background: string): Promise<Blob> {
  if (!frame.isConnected) throw new Error('The card isn’t on screen.');
  await Promise.all([...frame.querySelectorAll('img')].map((image) => image.decode().catch(() => {})));
  return domToBlob(frame, {
    scale: sharePixelRatio,
    backgroundColor: background,
    type: 'image/png',
    // The app has no web fonts: the system's fonts draw the card, with nothing to fetch.
    font: false,
  });
}
