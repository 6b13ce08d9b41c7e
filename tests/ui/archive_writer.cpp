// SPDX-License-Identifier: GPL-3.0-or-later
// Another program of the station that adds to the archive the window
// shows: archive_writer ARCHIVE STATION HEARD TEXT adds one reception of
// the frame TEXT by STATION at HEARD (seconds since 1970) and exits 0 when
// it was a new frame.
#include <cstdio>
#include <string>

#include "telemetry/archive/sqlite_archive.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: archive_writer ARCHIVE STATION HEARD TEXT\n", stderr);
    return 2;
  }
  nevo::ChannelTable channels;
  nevo::InitChannels(channels);
  nevo::Problem problem;
  const std::unique_ptr<nevo::SqliteArchive> archive = nevo::SqliteArchive::Open(argv[1], channels, problem);
  if (!archive) {
    std::fprintf(stderr, "archive_writer: %s\n", problem.text.c_str());
    return 1;
  }
  nevo::Reception reception;
  reception.station = argv[2];
  reception.heard = std::stoll(argv[3]);
  reception.text = argv[4];
  reception.analog = reception.text.starts_with("Analog");
  nevo::ArchiveAdded added;
  if (const std::optional<nevo::Problem> failed = archive->Add({&reception, 1}, added)) {
    std::fprintf(stderr, "archive_writer: %s\n", failed->text.c_str());
    return 1;
  }
  return added.frames == 1 ? 0 : 3;
}
