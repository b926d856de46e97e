#pragma once
// How a user names things on tarrow-cli's command line: an archive by its file name or by the map it
// holds, a map by its line in the installed list; close names for a name that fits nothing; name
// patterns for list.

#include "database/records.h"

#include <QString>
#include <QStringList>

namespace cli {

// The maps an archive's record holds: its .ut2 files less their extension, in record order.
QStringList mapNamesOf(const MapRecord& record);
// The map an archive is listed under: its first map, else the archive's name less its extension.
QString mapOf(const MapRecord& record);

// Up to three of candidates close to name (letter case aside): a few letters off, or holding it whole.
QStringList closeNames(const QString& name, const QStringList& candidates);
// " (did you mean A or B?)", or "" when nothing is close.
QString didYouMean(const QString& name, const QStringList& candidates);

// Does any of names fit the pattern ("CTF-*", "dm-?ar"; without a wildcard, any name holding it),
// letter case aside?
bool fitsPattern(const QString& pattern, const QStringList& names);

}  // namespace cli
