// Window code: belongs to the UI library (vantrel_ui).
// The BEL tone: a sine through Qt Multimedia (the vantrel-tone module) where
// there is a sound device, the system's beep elsewhere. It never blocks.
#pragma once

void PlayBeep(int hz, int ms);

// Whether the sound module was found at the first tone (always false on
// builds without it).
bool ToneModuleLoaded();
