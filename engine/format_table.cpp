/*
 * Defines the thirty built-in formats as one constant array, in the order a scan runs the
 * recognisers and the options list their ticks. Each row ties the tick text, the type text
 * reported with a find, the extension, a progress position, a group and the default tick to one
 * format.
 */
#include "engine/format_table.h"

namespace korvane {

using G = FormatGroup;

// The first value of every row equals its position, from 0 to 29. Progress positions climb by five
// from 0 for XM to 95 for S3M, then 97 and 98 for MTM and UMX, and the last eight rows use -1 so
// the progress stays where it was. Only the raw sound row has an empty type text, so it reports no
// finds. Twelve rows are ticked by default. Caption and type text are separate strings and differ
// in a few rows, such as "Ogg" against "OGG".
const std::array<FormatInfo, kFormatCount> FormatTable = {{
    {0, "FastTracker Module (XM)", "FastTracker Module (XM)", ".xm", 0, G::Audio, true},
    {1, "Farbrauch Module (V2M)", "Farbrauch Module (V2M)", ".v2m", 5, G::Audio, true},
    {2, "Portable Network Graphics (PNG)", "Portable Network Graphics (PNG)", ".png", 10,
     G::Graphics, true},
    {3, "Windows Bitmap (BMP)", "Windows Bitmap (BMP)", ".bmp", 15, G::Graphics, true},
    {4, "Raw Sound Data (RAW)", "", "", 20, G::Audio, false},
    {5, "Ogg Vorbis (OGG)", "OGG Vorbis (OGG)", ".ogg", 25, G::Audio, false},
    {6, "MP3/OGG Compressed Mod (MO3)", "MP3/OGG Compressed MOD (MO3)", ".mo3", 30, G::Audio,
     true},
    {7, "Shockwave Flash (SWF)", "Shockwave Flash (SWF)", ".swf", 35, G::Video, false},
    {8, "True Type Font (TTF)", "True Type Font (TTF)", ".ttf", 40, G::Graphics, true},
    {9, "Impulse Tracker Module (IT)", "Impulse Tracker Module (IT)", ".it", 45, G::Audio, true},
    {10, "Windows Wave (WAV)", "Windows Wave (WAV)", ".wav", 50, G::Audio, true},
    {11, "SNES-SPC700 Sound File (SPC)", "SNES-SPC700 Sound File (SPC)", ".spc", 55, G::Audio,
     false},
    {12, "MIDI Sequence (MID)", "MIDI Sequence (MID)", ".mid", 60, G::Audio, true},
    {13, "JPEG Interchange (JPG)", "JPEG File Interchange (JPG)", ".jpg", 65, G::Graphics, true},
    {14, "RIFF Based MIDI (RMI)", "RIFF Based MIDI (RMI)", ".rmi", 70, G::Audio, false},
    {15, "Interchange File Format (IFF)", "Interchange File Format (IFF)", ".iff", 75, G::Audio,
     false},
    {16, "Audio Interchange File (AIF)", "Audio Interchange File (AIF)", ".aif", 80, G::Audio,
     false},
    {17, "Autodesk Animator Pro (FLC)", "Autodesk Animator Pro (FLC)", ".flc", 85, G::Audio,
     false},
    {18, "ProTracker Module (MOD)", "Protracker Module (MOD)", ".mod", 90, G::Audio, true},
    {19, "Scream Tracker Module (S3M)", "Scream Tracker Module (S3M)", ".s3m", 95, G::Audio, true},
    {20, "MultiTracker Module (MTM)", "MultiTracker Module (MTM)", ".mtm", 97, G::Audio, false},
    {21, "Unreal Music Format (UMX)", "Unreal Music Format (UMX)", ".umx", 98, G::Audio, false},
    {22, "Adlib Instrument Bank (BNK)", "Adlib Instrument Bank (BNK)", ".bnk", -1, G::Audio, false},
    {23, "669 Extended Module (669)", "669 Extended Module (669)", ".669", -1, G::Audio, false},
    {24, "Creative Voice File (VOC)", "Creative Voice File (VOC)", ".voc", -1, G::Audio, false},
    {25, "Enhanced Meta File (EMF)", "Enhanced Meta File (EMF)", ".emf", -1, G::Graphics, false},
    {26, "Amiga C64 SID (SID)", "Amiga C64 SID (SID)", ".sid", -1, G::Audio, false},
    {27, "Future Composer 1.4 Module (FC)", "Future Composer 1.4 Module (FC)", ".fc", -1, G::Audio,
     false},
    {28, "Zipped File (ZIP)", "Zipped File (ZIP)", ".zip", -1, G::Archives, false},
    {29, "Nintendo Sound File (NSF)", "Nintendo Sound File (NSF)", ".nsf", -1, G::Audio, false},
}};

}  // namespace korvane
