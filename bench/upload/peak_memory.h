// Peak memory of uploads of image bombs and of the largest images that the
// default pixel limit lets in, beside libvips decoding the same files alone.
#pragma once

// Makes the files in a temporary folder, uploads each `runs` times in a fresh
// process and has `vips thumbnail` decode it as many times, and prints a table
// in Markdown. 0 unless a file cannot be made or a run fails to start.
int ComparePeakMemory(int runs);
