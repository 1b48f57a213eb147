#!/usr/bin/perl
# Reads an op-amp library (default data/opamp.lib) the way kes does and
# prints, for every entry, the dc gain, the unity-gain frequency of the open
# loop and the phase margin of a voltage follower; for an entry marked
#   # decompensated: stable for noise gain >= G
# also the crossing and phase margin at noise gain G (loop gain A/G).
# Reports missing values, names found twice and names that a look-up by
# their own full name would not reach (shadowed by an earlier entry).
# Exit status 1 when any of these problems is found.
#
# usage: scripts/opamp_lib_check.pl [library]
use strict;
use warnings;
use Math::Trig qw(pi);

my $lib = shift // 'data/opamp.lib';
open(my $fh, '<', $lib) or die "cannot open $lib: $!\n";

my %mult = (f => 1e-15, p => 1e-12, n => 1e-9, u => 1e-6, m => 1e-3,
            k => 1e3, M => 1e6, G => 1e9);
my @keys = qw(a0 gbw un uc in ic delay umax imax sr pole zero);
my @needed = qw(a0 gbw un uc in ic umax imax sr);
my $problems = 0;

sub number {
    my ($text, $where) = @_;
    $text =~ /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)([fpnumkMG]?)\s*(.*)$/
        or die "$where: no number in '$text'\n";
    my $x = $1 * ($2 eq '' ? 1 : $mult{$2});
    return ($x, $3);
}

my @entries;
my $cur;
my $pending;
while (my $line = <$fh>) {
    my $where = "$lib:$.";
    my $gmin = ($line =~ /decompensated:\s*stable for noise gain\s*>=\s*([\d.]+)/i) ? $1 : undef;
    $line =~ s/#.*//s;
    $line =~ s/\r?\n$//;
    $line =~ s/^[ \t]+//;
    $pending = $gmin if defined $gmin;   # the marker stands above its entry
    next if $line eq '';
    if ($line =~ /^name/i) {
        $line =~ /=\s*(\S+)/ or die "$where: '=' missing in name line\n";
        $cur = { name => $1, line => $., poles => [], zeros => [], v => {} };
        $cur->{gmin} = $pending // 1;
        undef $pending;
        push @entries, $cur;
        next;
    }
    next unless $cur;
    my ($key) = grep { lc(substr($line, 0, length $_)) eq $_ } @keys;
    next unless defined $key;
    $line =~ /=(.*)$/ or die "$where: '=' missing after '$key'\n";
    my $rest = $1;
    if ($key eq 'pole' || $key eq 'zero') {
        my ($f, $r) = number($rest, $where);
        my $q;
        ($q) = number($r, $where) if $r =~ /\S/;
        push @{$cur->{$key eq 'pole' ? 'poles' : 'zeros'}}, [$f, $q];
    } else {
        my ($x, $r) = number($rest, $where);
        warn "$where: text '$r' after the number\n", $problems++ if $r =~ /\S/;
        warn "$where: '$key' given twice in $cur->{name}\n", $problems++
            if exists $cur->{v}{$key};
        $cur->{v}{$key} = $x;
    }
}

# Open-loop gain |A| and continuous phase (degrees) at f.
sub gain {
    my ($e, $f) = @_;
    my ($a0, $gbw) = @{$e->{v}}{qw(a0 gbw)};
    my $x = $f * $a0 / $gbw;
    my $mag = $a0 / sqrt(1 + $x * $x);
    my $ph = -atan2($x, 1);
    for my $z (@{$e->{zeros}}) {
        my ($re, $im) = factor($z, $f);
        $mag *= sqrt($re * $re + $im * $im);
        $ph += atan2($im, $re);
    }
    for my $p (@{$e->{poles}}) {
        my ($re, $im) = factor($p, $f);
        $mag /= sqrt($re * $re + $im * $im);
        $ph -= atan2($im, $re);
    }
    $ph -= 2 * pi * $f * ($e->{v}{delay} // 0);
    return ($mag, $ph * 180 / pi);
}

sub factor {
    my ($pz, $f) = @_;
    my ($fp, $q) = @$pz;
    return (1, $f / $fp) unless defined $q;
    return (1 - ($f / $fp)**2, $f / ($fp * $q));
}

# First frequency at which |A|/g falls to 1, and the phase margin there.
sub crossing {
    my ($e, $g) = @_;
    my $f = 1e-3;
    my ($m) = gain($e, $f);
    return undef if $m / $g <= 1;
    my $step = 10**0.01;
    while ($f < 1e12) {
        my $f2 = $f * $step;
        my ($m2) = gain($e, $f2);
        if ($m2 / $g <= 1) {
            my ($lo, $hi) = ($f, $f2);
            for (1 .. 60) {
                my $mid = sqrt($lo * $hi);
                my ($mm) = gain($e, $mid);
                ($mm / $g > 1) ? ($lo = $mid) : ($hi = $mid);
            }
            my (undef, $ph) = gain($e, $lo);
            return ($lo, 180 + $ph);
        }
        $f = $f2;
    }
    return undef;
}

my %seen;
printf "%-10s %10s %10s %9s %7s  %s\n", 'name', 'A(0)', 'gbw', 'f(|A|=1)', 'PM', 'at min. stable gain';
for my $i (0 .. $#entries) {
    my $e = $entries[$i];
    my $n = $e->{name};
    warn "$lib:$e->{line}: name $n given twice\n", $problems++ if $seen{lc $n}++;
    my ($first) = grep { lc(substr($_->{name}, 0, length $n)) eq lc $n } @entries;
    if ($first != $e) {
        warn "$lib:$e->{line}: $n is shadowed by $first->{name} (line $first->{line})\n";
        $problems++;
    }
    my @missing = grep { !exists $e->{v}{$_} } @needed;
    if (@missing) {
        warn "$lib:$e->{line}: $n lacks @missing\n";
        $problems++;
        next;
    }
    my ($a0) = gain($e, 0);
    my ($fc, $pm) = crossing($e, 1);
    my $extra = '';
    if ($e->{gmin} != 1) {
        my ($fg, $pmg) = crossing($e, $e->{gmin});
        $extra = sprintf "G=%g: %.4g Hz, PM %.1f deg", $e->{gmin}, $fg, $pmg;
    }
    printf "%-10s %10.4g %10.4g %9.4g %7.1f  %s\n", $n, $a0, $e->{v}{gbw}, $fc, $pm, $extra;
}
print scalar(@entries), " entries\n";
exit($problems ? 1 : 0);
