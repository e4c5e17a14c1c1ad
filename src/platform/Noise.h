#pragma once
// Perlin gradient noise, sampled on a grid that tiles: the map's right edge continues into its left edge
// and its top into its bottom, so a texture made from it repeats without a seam. Pure; any thread.
#include <QtGlobal>

#include <vector>

class Noise {
public:
    struct Params {
        double frequency = 1; // lattice cells per unit of the map
        int octaves = 1;
        double persistence = 0.5; // amplitude factor from one octave to the next
        double lacunarity = 2;    // frequency factor from one octave to the next
        qint32 seed = 0;
    };

    // width × height samples over a map of width × height units, one at the middle of each unit, row by row
    // (row y, column x at y × width + x). Each octave's cells are rounded to a whole number across the
    // map (at least two), which is what lets the map tile. Values lie roughly in -1...1; callers that
    // need a range normalise by the minimum and maximum.
    static std::vector<float> map(const Params& params, int width, int height);

private:
    // One octave's value at (x, y) in lattice units, repeating every period cells on both axes.
    static double perlin(double x, double y, int period, const quint8 (&perm)[512]);
    // The lattice's shuffled permutation for a seed (doubled, so index arithmetic needs no wrap).
    static void permutation(qint32 seed, quint8 (&perm)[512]);
};
