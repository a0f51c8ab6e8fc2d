// Set-up of every unit test file; does its work only in files that run in jsdom. jsdom has
// no layout: what Radix's popper and cmdk's list call on the page, and the pointer capture
// Radix's menus call, is stubbed here so components mount and react to keys and clicks.
// Anything that needs real sizes or positions is tested in Chromium instead.
import { afterEach } from 'vitest';

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => cleanup());

  globalThis.ResizeObserver ??= class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  };

  const element = Element.prototype as Partial<Element>;
  element.scrollIntoView ??= function () {};
  element.hasPointerCapture ??= () => false;
  element.setPointerCapture ??= () => {};
  element.releasePointerCapture ??= () => {};

  // A light system scheme, unless a test installs its own.
  window.matchMedia ??= (query: string) =>
    ({
      media: query,
      matches: false,
      onchange: null,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
