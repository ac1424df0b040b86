// The window's settings, kept between runs in Qt's INI format in
// ~/.config/vardek/Vardek.conf (under $XDG_CONFIG_HOME when that is set) and
// shared by every vardek window the user has open: a look reads the file as
// it is now, and a change goes into the file as it is now, keeping every
// other key in it.
//
// QSettings reads and writes the format, but only on a private copy: the
// user's file is read as every input is, a regular file of bounded size,
// and written as every output is (see ReplacingFile). A FIFO there cannot
// hang the window, nor can a link to a device have the device replaced. A
// settings file that cannot be read is neither read nor changed, and each
// such problem is said once, in one line on standard error.
#pragma once

#include <QVariantMap>
#include <filesystem>

namespace vardek {

namespace stored_settings {

// Where the settings are kept.
std::filesystem::path FilePath();

// Every key the file holds now, with its value; none when there is no file
// or it cannot be read.
QVariantMap Read();

// Sets `values` in the file, keeping every other key it holds.
void Store(const QVariantMap& values);

}  // namespace stored_settings

}  // namespace vardek
