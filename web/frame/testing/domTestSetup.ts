// Set-up of the test files that render into a DOM.
import { configure } from '@testing-library/dom';

// `waitFor` and the `findBy` queries wait for a condition; the library's one second is sized for an idle
// machine, and a busy one (the whole build beside the tests, or two cores) can take longer to re-render.
// A condition that never comes still fails, within the test's own time limit.
configure({ asyncUtilTimeout: 10_000 });
