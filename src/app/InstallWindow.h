// Window code: belongs to the UI library (vantrel_ui).
// Puts the windows behind the core's WindowHooks. The program calls it once
// at start, after InstallLinks; window tests call it where they need the
// real boxes and dialogs.
#pragma once

void InstallWindow();
