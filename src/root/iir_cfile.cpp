// C source code of the digital filter.
#include "root/iir_cfile.h"

#include <cmath>

#include "common/format.h"
#include "common/messages.h"
#include "common/names.h"
#include "common/options.h"
#include "common/output_file.h"
#include "common/settings.h"
#include "root/root_record.h"

namespace {

// Turns the filter coefficients in the global root record into C source text, with settings in
// `in` choosing the parts. iir_cfile drives the work: it rejects non-finite coefficients, obtains
// the function name, then lets the helpers append to one open file in a fixed order. The order
// matters to the emitted program, since the sample main uses IIR_NCHAN and the _mult function that
// the multi-channel part defines. Both filter versions compute y0 as the sum of a_i x_i less the
// sum of b_i y_i from i = 1, which takes b0 as 1.
void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

// The C keywords and "main", which the sample program defines.
bool reserved_in_c(const std::string &word)
{
    static const char *const kWords[] = {
        "auto",     "break",    "case",     "char",   "const",    "continue", "default",
        "do",       "double",   "else",     "enum",   "extern",   "float",    "for",
        "goto",     "if",       "inline",   "int",    "long",     "register", "restrict",
        "return",   "short",    "signed",   "sizeof", "static",   "struct",   "switch",
        "typedef",  "union",    "unsigned", "void",   "volatile", "while",    "main",
    };
    for (const char *w : kWords)
        if (word == w)
            return true;
    return false;
}

// An input comment line "#/* text */" as the C comment "/* text */": every
// "*/" and "/*" inside the text is broken up, and the comment is closed on
// its own line, so that no input text can end the comment early and
// become code, or open a nested one.
std::string c_comment(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // The caller passes only lines that begin with these three characters, so the string is long
    // enough here.
    std::string body = line.substr(3);  // after "#/*"
    size_t end = body.find_last_not_of(" \t");
    if (end != std::string::npos && end >= 1 && body.compare(end - 1, 2, "*/") == 0)
        body.erase(end - 1);
    std::string safe;
    for (size_t i = 0; i < body.size(); i++) {
        safe += body[i];
        if (i + 1 < body.size() && ((body[i] == '*' && body[i + 1] == '/') ||
                                    (body[i] == '/' && body[i + 1] == '*')))
            safe += ' ';
    }
    return "/*" + safe + "*/\n";
}

void header(FILE *fp, FILE *infp, const std::string &banner)
{
    put(fp, strf("%s\n", banner.c_str()));
    if (infp) {
        // The input may already have been read to its end, so the search for comment lines starts
        // over from the top.
        rewind(infp);
        char piece[511];
        // fgets delivers at most 510 characters at a time; the first piece of a longer comment
        // line is closed as a comment of its own, and a later piece is tested like a new line.
        while (fgets(piece, sizeof piece, infp))
            if (piece[0] == '#' && piece[1] == '/' && piece[2] == '*')
                put(fp, c_comment(piece));
    }
    // The comment opened here is closed only by the last of these writes, so nothing containing a
    // comment terminator may come between them.
    fputs("/* C code generation options (from 'kes.ini') :\n", fp);
    put(fp, strf("   iir_internal_type = '%s' iir_interface_type = '%s'\n",
                 in.iir_internal_type.c_str(), in.iir_interface_type.c_str()));
    put(fp, strf("   iir_single=%d iir_multi=%d iir_main=%d iir_plotonly=%d */\n", in.iir_single,
                 in.iir_multi, in.iir_main, in.iir_plotonly));
}

void constants(FILE *fp)
{
    // 19 significant digits are more than the 17 that restore a double exactly, so the emitted
    // constants lose nothing.
    for (int i = 0; i < root.na; i++)
        put(fp, strf("  static const double a%d = %.18e;\n", i, root.a[i]));
    for (int i = 1; i < root.nb; i++)
        put(fp, strf("  static const double b%d = %.18e;\n", i, root.b[i]));
}

void single(FILE *fp, const std::string &name)
{
    const char *itype = in.iir_internal_type.c_str(), *ftype = in.iir_interface_type.c_str();
    fputs("\n\n/* The following is a minimal single-channel version of the filter: */\n", fp);
    put(fp, strf("%s %s (%s x0)\n", ftype, name.c_str(), ftype));
    fputs("{\n", fp);
    constants(fp);
    // The delays are static locals of the emitted function: they start at zero and persist between
    // calls, so one program can run only one signal through it.
    for (int i = 1; i < root.na; i++)
        put(fp, strf("  static %s x%d = 0.0;\n", itype, i));
    for (int i = 1; i < root.nb; i++)
        put(fp, strf("  static %s y%d = 0.0;\n", itype, i));
    // With na = 2 and nb = 2 the emitted statement is y0 = a0*x0 + a1*x1 - b1*y1.
    put(fp, strf("  %s y0 = a0*x0", itype));
    for (int i = 1; i < root.na; i++)
        put(fp, strf(" + a%d*x%d", i, i));
    for (int i = 1; i < root.nb; i++)
        put(fp, strf(" - b%d*y%d", i, i));
    fputs(";\n", fp);
    // The oldest delay is moved first: na = 3 gives x2 = x1, then x1 = x0. In rising order x1
    // would be overwritten before x2 had copied it.
    for (int i = root.na - 1; i >= 1; i--)
        put(fp, strf("  x%d = x%d;\n", i, i - 1));
    for (int i = root.nb - 1; i >= 1; i--)
        put(fp, strf("  y%d = y%d;\n", i, i - 1));
    // The cast comes after y0 has been stored in the delays, so rounding to the interface type
    // does not feed back into the recursion.
    put(fp, strf("  return (%s) y0;\n}\n\n", ftype));
}

void multi(FILE *fp, const std::string &name)
{
    const char *itype = in.iir_internal_type.c_str(), *ftype = in.iir_interface_type.c_str();
    // Index 0 names the current call's plain variable and higher ones the channel's memory, so the
    // shift loops below need no special case for their last step.
    auto xname = [&](int i) { return i == 0 ? std::string("x0") : strf("%s_x%d[i]", name.c_str(), i); };
    auto yname = [&](int i) { return i == 0 ? std::string("y0") : strf("%s_y%d[i]", name.c_str(), i); };
    fputs("\n/* The following is a multi-channel version of the filter */\n", fp);
    fputs("/* It has several channels of internal memory. */\n", fp);
    fputs("/* One call processes only one channel. */\n", fp);
    fputs("#define IIR_NCHAN 3\n\n", fp);
    for (int i = 1; i < root.na; i++)
        put(fp, strf("static %s %s_x%d[IIR_NCHAN];\n", itype, name.c_str(), i));
    for (int i = 1; i < root.nb; i++)
        put(fp, strf("static %s %s_y%d[IIR_NCHAN];\n", itype, name.c_str(), i));
    // The emitted parameter i is the subscript spelled out in xname and yname; callers must keep
    // it within 0 to IIR_NCHAN - 1.
    put(fp, strf("\n%s %s_mult (%s x0, int i)\n{\n", ftype, name.c_str(), ftype));
    constants(fp);
    put(fp, strf("\n  %s y0 = a0 * x0", itype));
    for (int i = 1; i < root.na; i++)
        put(fp, strf(" + a%d * %s", i, xname(i).c_str()));
    fputs("\n", fp);
    for (int i = 1; i < root.nb; i++)
        put(fp, strf(" - b%d * %s", i, yname(i).c_str()));
    fputs(";\n\n", fp);
    for (int i = root.na - 1; i >= 1; i--)
        put(fp, strf("  %s = %s;\n", xname(i).c_str(), xname(i - 1).c_str()));
    for (int i = root.nb - 1; i >= 1; i--)
        put(fp, strf("  %s = %s;\n", yname(i).c_str(), yname(i - 1).c_str()));
    put(fp, strf("  return (%s) y0;\n}\n\n", ftype));
}

void sample_main(FILE *fp, const std::string &name)
{
    static const char *const kIntro[] = {
        "/* The following sample main() program reads an n-column ASCII input,\n",
        "   processes each column separately through the IIR filter and\n",
        "   writes the results as n-column ASCII output. Optionally, \n",
        "   a number of samples can be skipped at the beginning \n",
        "   (filter settling time), and/or only every m-th sample is\n",
        "   written (downsampling) */\n",
        "\n",
        "#define IIR_SKIP 200\n",
        "#define IIR_DOWNSAM 10\n",
        "#include <stdio.h>\n",
        "\n",
    };
    for (const char *line : kIntro)
        fputs(line, fp);
    // The emitted program reads with %lg into double variables, so another interface type gets a
    // visible note in the generated source.
    if (in.iir_interface_type != "double")
        put(fp, strf("\n/*\nWARNING: in.iir_interface_type='%s', but the following assumes "
                     "'double'\n*/\n\n",
                     in.iir_interface_type.c_str()));
    static const char *const kLoop[] = {
        "int\n",
        "main (void)\n",
        "{\n",
        "  double xr[IIR_NCHAN];\n",
        "  int i, n = 0, finish = 0;\n",
        "\n",
        "  while (!finish)\n",
        "    {\n",
        "      for (i = 0; i < IIR_NCHAN; i++)\n",
        "        if (scanf (\"%lg\", &(xr[i])) != 1)\n",
        "          {\n",
        "            finish = 1;\n",
        "            break;\n",
        "          }\n",
        "      if (!finish)\n",
        "        {\n",
        "          /* new complete data line was read */\n",
        "          for (i = 0; i < IIR_NCHAN; i++)\n",
        "            {\n",
    };
    for (const char *line : kLoop)
        fputs(line, fp);
    put(fp, strf("              xr[i] = %s_mult (xr[i], i);\n", name.c_str()));
    // Every complete line passes through the filter, and only the printing is thinned out, so the
    // memory settles during the skipped part. With 200 and 10 the lines n = 200, 210, 220 and so
    // on are printed.
    static const char *const kEnd[] = {
        "              if (n >= IIR_SKIP && n % IIR_DOWNSAM == 0)\n",
        "                printf (\"%g \", xr[i]);\n",
        "            }\n",
        "          if (n >= IIR_SKIP && n % IIR_DOWNSAM == 0)\n",
        "            printf (\"\\n\");\n",
        "          ++n;\n",
        "        }\n",
        "    }\n",
        "  return 0;\n",
        "}\n",
        "\n",
    };
    for (const char *line : kEnd)
        fputs(line, fp);
}

void table(FILE *fp)
{
    put(fp, strf("static const double fsamp=%.18e;\n", root.fsamp));
    put(fp, strf("static const int na=%d, nb=%d;\n", root.na, root.nb));
    auto values = [&](const char *name, const double *c, int n) {
        put(fp, strf("static const double %s[%d]={\n", name, n));
        for (int i = 0; i < n; i++)
            put(fp, strf("%.18e%s\n", c[i], i + 1 < n ? "," : "};"));
    };
    values("a", root.a, root.na);
    // C has no zero-length arrays, and values would never write the closing brace for n = 0, so a
    // single dummy element stands in while the emitted nb stays 0.
    if (root.nb == 0)
        fputs("static const double b[1]={0.};\n", fp);
    else
        values("b", root.b, root.nb);
}

}  // namespace

std::string iir_function_name()
{
    std::string name = opt.basename;
    const size_t slash = name.rfind('/');
    // Only the part after the last slash counts, so "out/lowpass" gives "lowpass"; this must
    // precede legalize_name, which works on the bare name.
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    legalize_name(name);
    // The whole name is the function's: it must not be empty, a keyword or
    // the sample program's main.
    if (name.empty() || reserved_in_c(name)) {
        fprintf(stderr, "'%s' changed to '_%s' for C function name\n", name.c_str(),
                name.c_str());
        // "main" becomes "_main" and an empty name "_".
        name.insert(0, "_");
    }
    return name;
}

void iir_cfile(FILE *infp, const std::string &code_banner)
{
    // a0 appears in each emitted formula, so na must be at least 1, while nb = 0 simply gives a
    // filter without feedback.
    KES_CHECK(root.na >= 1 && root.na <= MAXCOEF && root.nb >= 0 && root.nb <= MAXCOEF);
    // Checked before the output file is opened, because printf would write nan or inf, which are
    // not C constants.
    for (int i = 0; i < root.na; i++)
        if (!std::isfinite(root.a[i])) {
            message2("cfile: coefficient a%d is not a finite number (%g): no C code written", i,
                     root.a[i]);
            return;
        }
    for (int i = 0; i < root.nb; i++)
        if (!std::isfinite(root.b[i])) {
            message2("cfile: coefficient b%d is not a finite number (%g): no C code written", i,
                     root.b[i]);
            return;
        }
    const std::string name = iir_function_name();
    message1("writing C code to '%s'", root.cfn.c_str());
    OutputFile file(root.cfn);
    FILE *fp = file.get();
    header(fp, infp, code_banner);
    if (in.iir_single)
        single(fp, name);
    if (in.iir_multi)
        multi(fp, name);
    if (in.iir_main)
        sample_main(fp, name);
    if (in.iir_plotonly)
        table(fp);
    // Commit follows the last write, after every selected part has gone through fp.
    file.commit();
}
