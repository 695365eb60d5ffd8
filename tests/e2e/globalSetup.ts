// The run's folder of what its workers share (see sharedBuild.ts and devServer.ts): the interface's builds
// and the development server, which the run's end stops before the folder is removed.

import { makeTempFolder } from '../support/tempFolder';
import { stopSharedDevServer } from './devServer';
import { sharedBuildsVariable } from './sharedBuild';

export default function globalSetup(): () => void {
  const folder = makeTempFolder('orv-e2e-builds-');
  // Workers inherit the environment of the process that starts them.
  process.env[sharedBuildsVariable] = folder.path;
  return () => {
    stopSharedDevServer(folder.path);
    folder.remove();
  };
}
