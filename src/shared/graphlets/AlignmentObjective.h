#pragma once
// The objective an alignment is raised by, one definition for every part
// that counts it (the annealer, the seed aligner's polish, the pipeline's
// log): a measure T of the conserved interactions C, the interactions of the
// smaller network E(S) and those among the aligned proteins of the larger I,
//   EC = C / E(S),  ICS = C / I,  S3 = C / (E(S) + I - C),
// optionally weighed with the sequence: (1 - w) * T + w * Q, Q the sum of the
// aligned pairs' similarities over the proteins of the smaller network.
#include <cstdint>
#include <string>

class AlignmentObjective
{
  public:
    enum class Measure
    {
        S3,
        EC,
        ICS
    };
    // "s3", "ec" or "ics" (any case).
    static bool parse(const std::string& text, Measure& measure);
    static const char* name(Measure measure);
    // T; 0 where its denominator is 0. Inline: the annealer counts it at every step.
    static double measure(Measure m, double c, double i, double edgesS)
    {
        switch (m)
        {
        case Measure::EC:
            return edgesS > 0 ? c / edgesS : 0;
        case Measure::ICS:
            return i > 0 ? c / i : 0;
        default:
            return edgesS + i - c > 0 ? c / (edgesS + i - c) : 0;
        }
    }

    explicit AlignmentObjective(Measure m = Measure::S3, double seqWeight = 0) : _measure(m), _weight(seqWeight) {}
    Measure which() const { return _measure; }
    double seqWeight() const { return _weight; }
    // The value of the counts of an alignment.
    double value(double conserved, double induced, double sequenceSum, double edgesS, double nodesS) const
    {
        const double t = measure(_measure, conserved, induced, edgesS);
        if (_weight == 0)
            return t;
        const double q = nodesS > 0 ? sequenceSum / nodesS : 0;
        return (1 - _weight) * t + _weight * q;
    }
    // "S3", or with the sequence "0.565 EC + 0.435 SEQ".
    std::string name() const;

  private:
    Measure _measure;
    double _weight;
};
