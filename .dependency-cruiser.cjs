// Import rules checked in CI (`depcruise web server`, and the kept circle fixture, which must
// fail them): no file of ours may reach itself again through its imports, and the front end
// never reaches test support (the test identity provider, test settings, test Platforms).
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'An import circle: split the shared part out, or hand it in through a constructor.',
      from: { path: '^(web|server|scripts/style-fixtures)/' },
      to: { circular: true },
    },
    {
      name: 'no-test-support-in-the-app',
      severity: 'error',
      comment: 'Only tests and testing/ folders may import testing/ folders or the server.',
      from: { path: '^web/', pathNot: '(\\.test\\.tsx?$|/testing/|/bench/)' },
      to: { path: '(/testing/|^server/)' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)(node_modules|generated|dist)/' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'] },
  },
};
