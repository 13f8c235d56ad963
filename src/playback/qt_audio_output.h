#pragma once

// Makes the audio layer play through Qt Multimedia on the default output device.
// Call once, on the GUI thread, before audio::initOutput.
void installQtAudioOutput();
