#!/usr/bin/perl
# Compares an expected file with a produced one, line by line.  Run-specific
# texts (login, host, time, time-of-day seed, timing, the header of a
# digital-filter start file) are masked; numbers
# agree when their relative difference is below the tolerance (default
# 1e-9, absolute below 1e-300); all other text must be equal.
#
# usage: compare.pl EXPECTED PRODUCED [RELTOL]
use strict;
use warnings;

my ($want_file, $got_file, $tol) = @ARGV;
$tol = 1e-9 unless defined $tol;

sub lines_of {
    my ($file) = @_;
    open(my $fh, '<', $file) or die "cannot open $file: $!\n";
    my @lines = <$fh>;
    close($fh);
    for (@lines) {
        s/^(#*)\S*@\S* (Mon|Tue|Wed|Thu|Fri|Sat|Sun) \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$/$1LOGIN\@HOST TIME/;
        s/^seed=\d+$/seed=SEED/;
        s/^#\/\* (Mon|Tue|Wed|Thu|Fri|Sat|Sun) \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}; (.*) \(\S*\): \*\/$/#\/* TIME; $2 (LOGIN): *\//;
        s/^time used: [\d.]+ sec$/time used: TIME sec/;
    }
    return @lines;
}

my $num = qr/[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/;

sub same_line {
    my ($a, $b) = @_;
    return 1 if $a eq $b;
    my @ta = split /($num)/, $a;
    my @tb = split /($num)/, $b;
    return 0 unless @ta == @tb;
    for my $i (0 .. $#ta) {
        my ($x, $y) = ($ta[$i], $tb[$i]);
        next if $x eq $y;
        return 0 unless $i % 2 == 1;    # odd pieces are the numbers
        my $scale = abs($x) > abs($y) ? abs($x) : abs($y);
        next if $scale < 1e-300;
        return 0 if abs($x - $y) > $tol * $scale;
    }
    return 1;
}

my @want = lines_of($want_file);
my @got = lines_of($got_file);
my $n = @want > @got ? @want : @got;
for my $i (0 .. $n - 1) {
    my $a = defined $want[$i] ? $want[$i] : "<end of file>\n";
    my $b = defined $got[$i] ? $got[$i] : "<end of file>\n";
    next if same_line($a, $b);
    print "$got_file differs from the expected file at line ", $i + 1, ":\n";
    print "  expected: $a";
    print "  produced: $b";
    exit 1;
}
exit 0;
