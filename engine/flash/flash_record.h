// The flash record: flash_record.csv in the workspace, one row per job, so
// that a site's units can be told apart afterwards (which unit got which
// firmware, its MAC and Device Key, what failed). RFC 4180 CSV in UTF-8
// with a header line, rows ended by CR LF, as a spreadsheet opens it. A row
// is added in one write to the file opened for appending; a record that
// another program holds (a spreadsheet has it open) takes no row: the row
// waits in flash_record_pending.csv beside it, and the next job that can
// write the record moves the waiting rows in first, in their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "engine/flash/record_versions.h"
#include "engine/flash/upload_step.h"
#include "engine/job/job.h"
#include "engine/unit_check/unit_console.h"
#include "platform/shared_file.h"
#include "platform/system_info.h"

// What a job learnt on its way, for its row.
struct FlashOutcome {
    std::string step;    // the step that ran last ("Compiling firmware"); where a failure happened
    std::string digest;  // the firmware's digest, when the image cache could take one
    UploadReport upload;
    bool unitChecked = false;  // the upload succeeded and the unit's console was read
    UnitReport unit;
};

// Everything a row says.
struct RecordFacts {
    const FlashJob& job;
    const FlashOutcome& outcome;
    const Error& result;  // the job's error; none for a job that passed
    LocalTime time;       // when the job ended
    std::string pc;       // the computer's name
    RecordVersions versions;
};

// The header line and a job's row, each ended by CR LF.
std::string recordHeader();
std::string recordRow(const RecordFacts& facts);
// One field as RFC 4180 wants it: in double quotes, its quotes doubled, when
// it holds a comma, a quote, a CR or an LF; else as it is.
std::string csvField(std::string_view text);
// "2026-12-15T10:42:07+01:00".
std::string isoLocalTime(const LocalTime& t);

// Where waiting rows are kept.
std::string pendingRecordPath(const Workspace& ws);

// Adds a row (a line from recordRow) to the workspace's record, after the
// rows waiting beside it. append is the file operation (appendWhole on this
// system; tests give others). The line to log, when there is something to
// say ("2 rows that waited are in the record now"); an error when the row
// could be written nowhere.
struct RecordWritten {
    Error err;
    std::string note;
};
using AppendFile = FileWrite (*)(const std::string& path, std::string_view head, std::string_view bytes, int mode);
RecordWritten addRecordRow(const Workspace& ws, const std::string& row, AppendFile append = appendWhole);
