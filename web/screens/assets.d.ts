// Files the bundler builds into the modules that import them.

/** A PNG image as a data: URL. */
declare module '*.png?inline' {
  const dataUrl: string;
  export default dataUrl;
}
