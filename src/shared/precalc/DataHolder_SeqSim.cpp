#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Adler32.h"
#include "DataHolder.h"
#include "ProgressBar.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "TextUtils.h"
#include "UserSettings.h"

uint32_t DataHolder::_SeqSimCacheKey() const
{
    uint32_t c = _NodeNamesChecksum();
    // The table is made of the text, read as the named group's file, with the
    // null value in every cell the text leaves out.
    const uint32_t group = settings.seqSimGroup;
    const double null = settings.pairNullValue;
    c = adler32(c, reinterpret_cast<const unsigned char*>(&group), sizeof(group));
    c = adler32(c, reinterpret_cast<const unsigned char*>(&null), sizeof(null));
    // Checksumming the text costs far less than parsing it. A text that cannot
    // be read keys no file that a readable one has made.
    FILE* f = fopen(settings.seqSimFile.c_str(), "rb");
    if (!f)
        return c;
    std::vector<unsigned char> buffer(1 << 20);
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0)
        c = adler32(c, buffer.data(), n);
    fclose(f);
    return c;
}

bool DataHolder::_SetupSEQSIMMatrix()
{
    if (settings.seqSimFile.empty() || !(settings.usePairSeqSim || settings.useSeqSim))
        return true;
    printf("DataHolder: Loading sequence similarity matrix (%s)\n", settings.seqSimFile.c_str());

    char filename[64];
    snprintf(filename, sizeof(filename), "seqsim-%u.bin", _SeqSimCacheKey());
    const uint32_t w = uint32_t(_VarNodes().size() + 1), h = uint32_t(_RefNodes().size() + 1);

    Matrix<double> m;
    // A file of the wrong size can only be foreign or stale: read the text instead.
    if (!m.readFromFile(filename) || m.width != w || m.height != h)
    {
        m.clear();
        puts("DataHolder: Loading sequence similarity from text file (may take a while...)");
        if (!_ReadSEQSIMMatrixText(settings.seqSimFile, settings.seqSimGroup, m))
        {
            m.clear();
            return false;
        }
        if (!settings.noWorkfiles)
            m.writeToFile(filename, true);
    }
    seqSimScores.allocate(m.width, m.height);
    if (seqSimScores.stored())
        memcpy(seqSimScores.rowForWriting(0), m.data.data(), size_t(m.width) * m.height * sizeof(double));
    m.clear();
    seqSimScores.finish(false);
    return true;
}

bool DataHolder::_ReadSEQSIMMatrixText(const std::string& path, uint32_t group, Matrix<double>& matrix)
{
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in)
    {
        printf("ReadSEQSIMMatrix ERROR: File not found: %s\n", path.c_str());
        return false;
    }
    const uint32_t w = uint32_t(_VarNodes().size() + 1), h = uint32_t(_RefNodes().size() + 1);
    const double nullValue = settings.pairNullValue;
    matrix.resize(w, h);
    std::fill(matrix.data.begin(), matrix.data.end(), nullValue);
    ProgressBar bar(w * h);
    bool ok = true;

    const uint32_t other = 1 - group;
    const bool firstIsVar = group == varGroup();
    std::string line;
    uint32_t lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        if (line.empty())
            continue;

        std::istringstream ss(line);
        std::string nameA, nameB, excess;
        double s = nullValue;
        ss >> nameA >> nameB >> s; // a non-numeric third entry reads as 0
        if (ss >> excess)
            printf("ReadSEQSIMMatrix WARNING: Excess data on line %u (expected 3 entries per line)\n", lineNo);
        if (s < 0)
            s = 0;
        else if (s > 1)
            s = 1;
        const double d = 1 - s;

        fixProteinName(nameA);
        fixProteinName(nameB);
        ProteinNode* a = proteins->Get(group, nameA, false);
        if (!a)
        {
            printf("ReadSEQSIMMatrix ERROR: Unknown first protein on line %u: '%s'\n", lineNo, nameA.c_str());
            ok = false;
        }
        ProteinNode* b = proteins->Get(other, nameB, false);
        if (!b)
        {
            printf("ReadSEQSIMMatrix ERROR: Unknown second protein on line %u: '%s'\n", lineNo, nameB.c_str());
            ok = false;
        }
        if (a && b)
        {
            // Rows are reference ids, columns variable ids, whichever group the file names first.
            const ProteinNode* refNode = firstIsVar ? b : a;
            const ProteinNode* varNode = firstIsVar ? a : b;
            matrix.data[size_t(refNode->id) * w + varNode->id] = d;
        }
        bar.Step();
    }
    in.close();
    puts(ok ? "ReadSEQSIMMatrix: ... Done!" : "ReadSEQSIMMatrix: There were errors.");
    return ok;
}
