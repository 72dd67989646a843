// Window code: belongs to the UI library (vantrel_ui).
// The BEL tone: a sine through Qt Multimedia where there is a sound device,
// the system's beep elsewhere. It never blocks.
#pragma once

void PlayBeep(int hz, int ms);
