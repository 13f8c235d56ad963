#pragma once

#include <QByteArray>
#include <QString>

// Adds ID3v2.3 frames behind the frames of the ID3v2.3 tag that opens an MP3 file (a tag is
// made when the file has none); the tag's other frames and the audio stay as they are. The
// frames go into the tag's padding when they fit, else the file is written anew beside itself
// and renamed over the old one. False, with the reason, when the file cannot be changed or its
// tag is not one this program writes (another version, unsynchronised, extended header); the
// file is then as it was.
bool AppendId3v2Frames(const QString& path, const QByteArray& frames, QString* error);
