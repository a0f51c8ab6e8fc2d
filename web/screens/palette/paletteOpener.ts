// The window's way to ask the command palette to open (the sidebar's Search button). It only
// opens; the palette closes itself.

type Subscriber = (open: boolean) => void;

const subscribers = new Set<Subscriber>();

export const paletteOpener = {
  /** Asks every subscriber (the mounted palette) to open. */
  open(): void {
    for (const subscriber of [...subscribers]) subscriber(true);
  },
  /** Adds a subscriber; gives the function that removes it. */
  subscribe(subscriber: Subscriber): () => void {
    subscribers.add(subscriber);
    return () => {
      subscribers.delete(subscriber);
    };
  },
};
