// The op-amp library: looking up a type's model in the library file and
// applying the key=value overrides of an op line.
//
// The library file (in.oplibname, found like the init file through
// ZEMLO_DIR) is read whole on the first look-up of a run (lines of at most
// 511 characters; a longer one is fatal, naming its number); every look-up
// of the run searches what was read.  Entries begin with "name = <type>"; inside an
// entry "key = value" lines set a0, gbw, un, uc, in, ic, delay, umax, imax,
// sr, and "pole = f [q]" / "zero = f [q]" add roots; "#" starts a comment.
#pragma once

#include <string>

struct OpAmp;

// Fills the model fields of `op` (defaults first, source flags 1) from the
// library entry of op.type.  The entry whose name equals op.type (case
// ignored) is taken; without one, the first entry whose name begins with
// op.type.  Values the entry lacks keep their defaults and draw a warning on
// the standard output.  A missing type, a key line without "=", an
// unreadable number, more than 25 poles or zeros, a non-positive a0 or gbw
// and a zero root frequency or Q are fatal.
void getop(OpAmp &op);

// Applies the overrides in `text` (the rest of an op line), token by token.
void read_op_override(const std::string &text, OpAmp &op);

// Applies one override token "key=value" (value keys, pole<k>:f, pole<k>:q,
// zero<k>:f, zero<k>:q).  A token that sets nothing warns on the standard
// output; a Q override of a real root and an invalid value are fatal.
void read_op_override_one(const std::string &token, OpAmp &op);

// Forgets the library read, so that the next look-up reads in.oplibname
// afresh.  init() calls it at the start of every run.
void oplib_close();
