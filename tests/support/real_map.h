#pragma once
// The real map of the shared fixtures (a UT2004 map made by the game's editor), unpacked from its .gz,
// and the packages its README says it needs.

#include <QByteArray>
#include <QStringList>

// The map's bytes (4,237,163); empty when the fixture cannot be read.
QByteArray realTorpedoMap();
// Its 24 needed packages, sorted ignoring case.
QStringList realTorpedoNeeds();
