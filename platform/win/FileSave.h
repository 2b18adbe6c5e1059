#pragma once
// Every file the programs save whole (System files, their copies and backups, the stores,
// the editor's files) is saved here, so that a failed save never costs the file it replaces:
// the new content is written whole to a temporary file beside it, every write checked, synced
// to the disk and closed, and only then renamed over the old file. On any failure the
// temporary file is removed and the old file is left byte for byte as it was.
//
// A save's temporary file ("<file>.saving-<pid>-<n>-<attempt>.unfinished-save") never outlives
// its save: its writer holds a lock on it for as long as it writes, and one that no writer holds
// (its program ended during the save, killed or crashed) is stale and removed the next time its
// file is saved, or by RemoveStaleSaveTemporaries. Only names of that whole form are
// temporaries: a user's file beside them ("notes.saving-2024-01-15") is never touched.

#include <QByteArray>
#include <QString>

namespace win {

// Replaces the file at path (its target, when path is a symbolic link) with bytes, or makes
// it. An existing file keeps its permissions; a new one gets those the umask leaves. False
// when the file cannot be saved, with the file system's reason in *why when given; the file
// is then as it was (an existing file that may not be written is refused before anything is
// written).
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Removes the stale save temporaries of every file in folder (a program's start does it for
// the stores' folder); a live writer's temporary, of this program or another, is kept.
void RemoveStaleSaveTemporaries(const QString& folder);

}  // namespace win
