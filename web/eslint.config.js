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
    files: ['web/**/*.{ts,tsx}', 'tests/**/*.ts', 'substitutes/**/*.ts', 'bench/**/*.ts'],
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
    files: ['web/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Playwright reads a fixture's dependencies from its first parameter: a fixture without any takes `{}`.
    files: ['tests/**/*.ts', 'bench/**/*.ts'],
    rules: { 'no-empty-pattern': 'off' },
  },
);
