// Serial port link: opens, reads, writes and watches a serial device through
// QSerialPort. LinkState 2 belongs to it.
#pragma once

void ResetSerialLink();
