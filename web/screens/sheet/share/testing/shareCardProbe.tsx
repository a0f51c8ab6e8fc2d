// The share card rendered to a PNG once in this window, for the host's window test of the
// first render in a fresh web view: the card is mounted on screen, drawn through the same
// renderer as the dialog's, and the PNG decoded again to say what it holds.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { ShareCard } from '../ShareCard.tsx';
import { renderFramePng } from '../sharePng.ts';
import { shareCardPalettes, shareImageBackgrounds, type ShareCardTheme } from '../shareCardLook.ts';

export interface ShareCardProbe {
  width: number;
  height: number;
  /** The image's top-left pixel: the background around the card. */
  corner: string;
  /** Pixels of the card's own background. */
  cardPixels: number;
  /** Pixels near the text colour. */
  textPixels: number;
  /** Pixels in the icon's square that differ from the card's background. */
  iconPixels: number;
  iconArea: number;
}

const hex = (data: Uint8ClampedArray, at: number) =>
  '#' + [0, 1, 2].map((i) => data[at + i]!.toString(16).padStart(2, '0')).join('');

function close(data: Uint8ClampedArray, at: number, colour: string, within: number): boolean {
  return [1, 3, 5].every((i, n) => Math.abs(data[at + n]! - parseInt(colour.slice(i, i + 2), 16)) <= within);
}

/** Mounts the card, renders it once to a PNG and reads the PNG back. */
export async function probeShareCard(theme: ShareCardTheme = 'light'): Promise<ShareCardProbe> {
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647';
  document.body.append(host);
  const root = createRoot(host);
  flushSync(() =>
    root.render(
      <ShareCard
        theme={theme}
        include="all"
        title="Lisbon flat"
        memberCount={3}
        currency="EUR"
        ratesFetchedAt={null}
        rows={[
          { label: 'rent', paidBy: null, for: null, value: '1,200.00' },
          { label: 'Dinner', paidBy: 'ana', for: ['rafe', 'zofia'], value: '96.00' },
        ]}
        total="1,296.00"
        split={null}
        members={[]}
        myName="Ana"
      />,
    ),
  );
  try {
    const frame = host.firstElementChild as HTMLElement;
    const frameBox = frame.getBoundingClientRect();
    const iconBox = frame.querySelector('img')!.getBoundingClientRect();
    const png = await renderFramePng(frame, shareImageBackgrounds[theme]);
    const bitmap = await createImageBitmap(png);
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d')!;
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const colours = shareCardPalettes[theme];
    let cardPixels = 0;
    let textPixels = 0;
    for (let at = 0; at < data.length; at += 4) {
      if (close(data, at, colours.page, 2)) cardPixels++;
      if (close(data, at, colours.text, 40)) textPixels++;
    }
    const scale = bitmap.width / frameBox.width;
    const left = Math.round((iconBox.left - frameBox.left) * scale);
    const top = Math.round((iconBox.top - frameBox.top) * scale);
    const side = Math.round(iconBox.width * scale);
    let iconPixels = 0;
    for (let y = top; y < top + side; y++)
      for (let x = left; x < left + side; x++)
        if (!close(data, (y * bitmap.width + x) * 4, colours.page, 24)) iconPixels++;
    return {
      width: bitmap.width,
      height: bitmap.height,
      corner: hex(data, 0),
      cardPixels,
      textPixels,
      iconPixels,
      iconArea: side * side,
    };
  } finally {
    root.unmount();
    host.remove();
  }
}
