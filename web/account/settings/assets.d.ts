// Files the bundler builds into the modules that import them.

/** An SVG image as a data: URL. */
declare module '*.svg?inline' {
  const dataUrl: string;
  export default dataUrl;
}
