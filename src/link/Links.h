// Puts the link rooms behind the core's LinkHooks. The program and every
// test or tool that talks to a real link call it once at start.
#pragma once

void InstallLinks();
