// The station in the window: the phase that Flash and Cancel follow, the
// verdict panel, batch mode's wait for the next unit, Cancel and Stop, the
// question before closing while a job runs, and Open record. Window thread
// only; the decisions are in gui/station.h.
#pragma once
#ifdef _WIN32

#include <string>

#include "gui/message_font.h"
#include "gui/station.h"
#include "gui/system_functions.h"

Phase stationPhase();
// A job is on its way to port: Flash pressed, or the next unit's port came.
void stationJobStarting(const std::string& port);
// Its worker runs: started by this window, or found running at its start.
void stationJobRunning(const std::string& port);
// The job ended with this status line, the log box showing finalText: the
// verdict and its Device Key, the batch's count, and in batch mode the wait
// for the next unit.
void stationJobEnded(const std::string& statusLine, const std::string& finalText);

// Cancel pressed: the cancel request while a job runs, Stop while a batch
// waits.
void stationCancel();
// WM_APP_CANCEL_SENT.
void stationCancelSent();
// On each tick of a running job: a cancel request that the worker took for
// one left from before (it removes those as it starts) is made again.
void stationKeepCancelRequest();

// The check box "Next unit starts when plugged in" was clicked.
void stationBatchToggled();
// The batch's timer: a look at the ports in a background task.
void stationBatchLook();
// WM_APP_BATCH_PORTS: what the look found.
void stationBatchPorts();

// Exit, the close box, Alt+F4: closes the window, asking first while a job
// is on its way.
void stationClose(HWND hwnd);

// WM_CTLCOLORSTATIC: the verdict's colour. The brush to paint with, null
// for any other control.
HBRUSH stationStaticColors(HDC dc, HWND control);
// The verdict's and the count's fonts for dpi.
void setStationFonts(MessageFonts& fonts, unsigned dpi);

// Open record pressed: Explorer on the flash record's folder.
void openRecordFolder();

#endif
