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

}  // namespace korvane
