// Placeholder until the trace window lands.
#include "vt/Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent) { setWindowTitle("VT and GFX  Commands"); }

void Item9Click() {}
void UpdateTraceStatus() {}
void SyncTraceWindow() {}
