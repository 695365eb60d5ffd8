// Lints the web sources and the TypeScript of the tests, benches and stand-ins for faults the type checker
// does not catch: broken rules of hooks, effects that miss a dependency, and the rules of ESLint and of
// typescript-eslint that find bugs. Layout is prettier's job, so no rule here is about style.
// Runs from the repository's root: `npm run lint`.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

export default defineConfig(
  {
    ignores: ['**/node_modules/', '**/dist/', '**/dist-gallery/', '**/output/', '**/test-results/', 'build/'],
  },
  {
    files: ['{web,tests,bench,substitutes}/**/*.{ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    // Rules are turned off in this file only: a comment in the code cannot silence one.
    linterOptions: { noInlineConfig: true },
    rules: {
      // Names a signature or a destructuring must hold but the body does not use start with an underscore.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrorsIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
      // Whether a binding could be `const` is a matter of style.
      'prefer-const': 'off',
      // Text from outside is checked for control characters on purpose.
      'no-control-regex': 'off',
    },
  },
  {
    // The React code: the pages and the bench pages (Playwright's fixtures call `use` without being hooks).
    files: ['web/**/*.{ts,tsx}', 'bench/**/*.tsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Playwright reads a fixture's dependencies from its first parameter: a fixture without any takes `{}`.
    files: ['{tests,bench}/**/*.ts'],
    rules: { 'no-empty-pattern': 'off' },
  },
);
