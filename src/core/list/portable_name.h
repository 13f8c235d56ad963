#pragma once

// Names that drives of other systems can hold. FAT, exFAT, NTFS and SMB shares refuse some
// characters and names that Linux takes, so a converted library copied onto a USB stick or a car
// stereo's card, or written straight onto one, would lose whole folders there ("Band: Name?",
// "Album.") or get files Windows cannot open ("CON.mp3").

#include <QString>

// When the outputs' names are made portable; the numbers are the stored values of the option.
enum class PortableNames {
    Automatic = 0, // on a destination whose file system is FAT, exFAT, NTFS or SMB/CIFS
    Always = 1,    // everywhere: the library may be copied onto such a drive later
    Never = 2,
};

// One folder or file name made portable (a pure function):
// - the characters \ : * ? " < > | and control characters become '_';
// - trailing dots and spaces go ("Album." becomes "Album"), and a name of nothing else is "_";
// - a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any letter
//   case, with any extension) gets a '_' after it: "CON_.mp3";
// - the name is at most 255 UTF-16 units long, cut between letters with its extension kept.
// A name that is portable already comes back as it is.
QString portableName(const QString& name);

// Whether the file system that holds `folder` (or, while it is not made yet, the nearest folder
// above it that exists) is one of those that refuse such names: FAT, exFAT, NTFS, SMB/CIFS, and
// their FUSE drivers (told by the mount's type).
bool isOnForeignFileSystem(const QString& folder);

// Whether names written below `folder` are to be made portable under `choice`.
bool wantsPortableNames(PortableNames choice, const QString& folder);
