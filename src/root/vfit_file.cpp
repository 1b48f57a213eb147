// The root-mode input file of a vector fitting result: its comment lines,
// the poles, zeros, delay and factor with their fit parameters, and the
// lines of the follow-up fit.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/messages.h"
#include "root/vector_fit.h"

namespace {

constexpr int kRootModeMax = 20;  // poles or zeros root mode reads

const char *type_word(int filetype)
{
    static const char *const words[] = {"reim", "dbdeg", "absdeg", "db", "abs"};
    return filetype >= 1 && filetype <= 5 ? words[filetype - 1] : " **ft_invalid** ";
}

const char *weight_word(int fileweight)
{
    static const char *const words[] = {"abs", "rel", "semi", "sdev"};
    return fileweight >= 1 && fileweight <= 4 ? words[fileweight - 1] : " **wt_invalid** ";
}

// The date of the file: now, or the time SOURCE_DATE_EPOCH gives (seconds
// since 1970), the convention of reproducible builds.
std::string file_date()
{
    time_t t = time(nullptr);
    if (const char *epoch = getenv("SOURCE_DATE_EPOCH")) {
        char *end = nullptr;
        const long long v = strtoll(epoch, &end, 10);
        if (end != epoch && *end == '\0' && v >= 0)
            t = static_cast<time_t>(v);
    }
    struct tm tmv;
    char buf[64];
    if (!gmtime_r(&t, &tmv) || strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tmv) == 0)
        return "unknown";
    return buf;
}

}  // namespace

void vfit_write_file(const VfitRequest &request, FILE *fp)
{
    const std::string type =
        request.typeword.empty() ? type_word(request.filetype) : request.typeword;
    const VfitError err = vfit_model_error();
    int npole = 0, nzero = 0;
    bool rhp = false;
    for (const VfitItem &it : vf.res) {
        npole += it.type == VF_POLE;
        nzero += it.type == VF_ZERO;
        rhp = rhp || (it.type == VF_ZERO && it.f < 0);
    }

    fprintf(fp, "# vector fitting of the data file '%s' (%s %s)\n", request.datafile.c_str(),
            type.c_str(), weight_word(request.fileweight));
    fprintf(fp, "# %d poles; the model against the data: rms relative error %.6g, largest %.6g "
                "at %.9g Hz\n",
            vf.npoles, err.rms, err.max, err.fmax);
    fprintf(fp, "# written %s\n", file_date().c_str());
    if (rhp)
        fprintf(fp, "# A zero with a negative frequency lies in the right half-plane; its "
                    "param varies the\n# magnitude of the frequency and keeps the sign.\n");
    fprintf(fp, "\n");

    int ipole = 0, izero = 0;
    for (const VfitItem &it : vf.res) {
        switch (it.type) {
        case VF_POLE:
        case VF_ZERO: {
            const bool pole = it.type == VF_POLE;
            const char *word = pole ? "pole" : "zero";
            const int index = pole ? ipole++ : izero++;
            fprintf(fp, "%s %.17g ", word, it.f);
            if (it.kind == 2)
                fprintf(fp, "%.17g ", it.q);
            fprintf(fp, " # name = %s%d\n", word, index);
            fprintf(fp, "param %s%d:f %.5g %.5g\n", word, index, std::fabs(it.f) / 10,
                    10 * std::fabs(it.f));
            if (it.kind == 2)
                fprintf(fp, "param %s%d:q %.5g %.5g\n", word, index, it.q / 10, 10 * it.q);
            fprintf(fp, "\n");
            break;
        }
        case VF_DELAY:
            fprintf(fp, "delay %.17g\n", it.f);
            fprintf(fp, "param delay %.5g %.5g\n\n", it.f / 100000, 100000 * it.f);
            break;
        case VF_FACTOR:
            fprintf(fp, "factor %.17g\n", it.f);
            // A zero factor cannot be a (logarithmic) fit parameter.
            if (it.f != 0)
                fprintf(fp, "param factor %.5g %.5g\n", std::fabs(it.f) / 100000,
                        100000 * std::fabs(it.f));
            fprintf(fp, "\n");
            break;
        default:
            gerror("vf.res[i].type");
        }
    }
    // Roots at the origin have no factor normalised to 1 at 0 Hz: they are
    // the numerator s^k (denominator s^l) of the coefficient lines.
    if (vf.origin_zeros > 0)
        fprintf(fp, "a%d 1 # %d zero(s) at 0 Hz\n\n", vf.origin_zeros, vf.origin_zeros);
    if (vf.origin_poles > 0)
        fprintf(fp, "b%d 1 # %d pole(s) at 0 Hz\n\n", vf.origin_poles, vf.origin_poles);
    if (npole > kRootModeMax || nzero > kRootModeMax)
        message1("vfit: the result has %d poles and %d zeros, root mode reads at most %d of "
                 "each: fit fewer poles to use it as an input file",
                 npole, nzero, kRootModeMax);

    fprintf(fp, "fit %s %s %s\n", request.datafile.c_str(), type.c_str(),
            weight_word(request.fileweight));
    fprintf(fp, "rewrite samebetter\n");
}
