// The built-in recognisers, one per format, in the order of the format table.
#pragma once

#include "engine/recogniser.h"
#include "engine/scan.h"

namespace korvane {

// Index k holds the recogniser of format k, or nullptr for a format that finds nothing.
const RecogniserTable& BuiltInRecognisers();

const Recogniser& BmpRecogniser();
const Recogniser& PngRecogniser();
const Recogniser& JpegRecogniser();
const Recogniser& EmfRecogniser();
const Recogniser& IffRecogniser();
const Recogniser& FlcRecogniser();
// Tracker modules.
const Recogniser& XmRecogniser();
const Recogniser& ItRecogniser();
const Recogniser& S3mRecogniser();
const Recogniser& ModRecogniser();
const Recogniser& MtmRecogniser();
const Recogniser& Mod669Recogniser();
const Recogniser& UmxRecogniser();
const Recogniser& Mo3Recogniser();
const Recogniser& Fc14Recogniser();
// Chip and console music.
const Recogniser& SpcRecogniser();
const Recogniser& PsidRecogniser();
const Recogniser& NsfRecogniser();
const Recogniser& V2mRecogniser();
const Recogniser& BnkRecogniser();
// Container, font and Flash.
const Recogniser& SwfRecogniser();
const Recogniser& TtfRecogniser();
const Recogniser& ZipRecogniser();
// Sampled and sequenced audio.
const Recogniser& WavRecogniser();
const Recogniser& OggRecogniser();
const Recogniser& AifcRecogniser();
const Recogniser& VocRecogniser();
const Recogniser& MidiRecogniser();
const Recogniser& RmiRecogniser();

}  // namespace korvane
