/*
 * Keeps two bit masks, active and known lines, and a short timed note. Each step refreshes the
 * masks from the port, falling back on the outputs last asked for; the text is built from the
 * masks, so a newly set output shows after the next step.
 */
#include "link/ModemLines.h"

#include "app/MsClock.h"
#include "link/LinkState.h"

#include <QStringList>

int ModemActive = 0;
int ModemKnown = 0;

namespace {
int OutputsAsked = 0;  // DTR and RTS as last set
QString Note;
int64_t NoteUntil = 0;
}  // namespace

bool ModemLinesStep() {
  // Both masks stay below 64, so they pack without overlap: active 1 and known 3 give 259.
  const int before = ModemActive << 8 | ModemKnown;
  if (LinkState != LinkSerial) {
    ModemActive = ModemKnown = 0;
  } else {
    const int read = Links.ModemLines ? Links.ModemLines() : -1;
    if (read < 0) {
      ModemKnown = ModemDtr | ModemRts;
      ModemActive = OutputsAsked;
    } else {
      ModemKnown = ModemAll;
      const int inputs = ModemCts | ModemDsr | ModemDcd | ModemRi;
      // A read of 81 (64 + 16 + 1) gives DCD and DTR on, RTS off; without the 64, DTR and RTS come
      // from OutputsAsked.
      ModemActive = (read & inputs) | (read & ModemOutputsRead ? read & (ModemDtr | ModemRts) : OutputsAsked);
    }
  }
  return (ModemActive << 8 | ModemKnown) != before;
}

void ModemOutputsSet(int lines, bool raised) { OutputsAsked = raised ? OutputsAsked | lines : OutputsAsked & ~lines; }

void ModemPortOpened() { OutputsAsked = 0; }

QString ModemLinesText() {
  static const struct {
    int bit;
    const char* name;
  } lines[] = {{ModemDtr, "DTR"}, {ModemRts, "RTS"}, {ModemCts, "CTS"},
               {ModemDsr, "DSR"}, {ModemDcd, "DCD"}, {ModemRi, "RI"}};
  QStringList parts;
  for (const auto& l : lines)
    parts << QLatin1String(l.name) + QLatin1String(!(ModemKnown & l.bit) ? " ?" : ModemActive & l.bit ? " on" : " off");
  return parts.join(QStringLiteral("  "));
}

void ShowStatusNote(const QString& text) {
  Note = text;
  NoteUntil = MsClock() + StatusNoteMs;
}

QString StatusNote() {
  // No timer clears the note; it expires when next asked for.
  if (!Note.isEmpty() && MsClock() >= NoteUntil) Note.clear();
  return Note;
}

void ResetModemLines() {
  ModemActive = ModemKnown = 0;
  OutputsAsked = 0;
  Note.clear();
  NoteUntil = 0;
}
