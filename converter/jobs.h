// The converter's three jobs, as the dialog's buttons and the command line
// run them. Each returns an empty optional on success, or one sentence that
// names the file and the problem.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "converter/melody_table.h"
#include "converter/midi_image.h"

namespace melotab {

using JobError = std::optional<std::string>;

// Where the outputs go unless told otherwise: the home directory ($HOME).
std::filesystem::path DefaultOutputDir();

// Which track a MIDI job walks (0 = the first track that holds a note event,
// n >= 1 = track n counting from 1, which must hold one) and how the melody
// table plays its notes. The event listing lists the track's events as the
// file gives them, whatever the rules.
struct WalkChoice {
    int track = 0;
    MelodyRules rules;
};

// Reads the file whole into `image`. Refuses (and leaves `image` as it was)
// a missing or unreadable file, one that is not a regular file or is larger
// than 16 MiB, a file that is not a MIDI file (no "MThd", no track) and a
// division below 4.
JobError ReadMidiFile(const std::filesystem::path& file, MidiImage& image, WalkChoice choice = {});

// Whether `file` is read as ring-tone text: its name ends in ".rtttl", or in
// ".txt" (in any case) and it is not a MIDI file after all.
bool IsRingToneName(const std::filesystem::path& file);

// Reads a tune into `image`: ring-tone text (see ring_tone.h) from a file
// that IsRingToneName() takes for one, of at most 64 KiB, unless it starts
// as a MIDI file does; any other file as ReadMidiFile does.
JobError ReadTuneFile(const std::filesystem::path& file, MidiImage& image, WalkChoice choice = {});

// Each job writes its files as WriteOutputFile does: a file that cannot be
// written whole stays as it was.

// "Open Midi": midi.txt, then midi_full.txt, in `outDir`.
JobError RunOpenMidiJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice = {});

// "Excstract to TXT": midi.txt only.
JobError RunExtractJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice = {});

// "Generate Note": tab_note.txt.
JobError RunGenerateNoteJob(const std::filesystem::path& outDir);

// The preview WAV of the melody table to `wavFile` (see melody_preview.h).
JobError RunPreviewJob(const MidiImage& image, const std::filesystem::path& wavFile, WalkChoice choice = {});

}  // namespace melotab
