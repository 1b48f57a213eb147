#!/usr/bin/perl
# A mutation harness for the preprocessing script: for SECONDS seconds it
# takes an input with variables and loops (the seeds below and the given
# files), changes it at random (characters replaced, dropped or repeated,
# words of the script's language inserted, lines doubled or dropped, numbers
# made huge, tiny or negative) and runs the script on it with a kes that
# does nothing.  A finding is a run that takes more than 20 seconds, ends
# otherwise than with status 0 or with a message and status 1, lets Perl
# itself complain (a warning or a "die" of the interpreter), or leaves an
# expanded file that is not whole or a temporary beside it.  Findings are
# copied to the findings folder; the exit status is 1 when there was one.
#
#   pkes_mutate.pl PKES SECONDS FINDINGS_DIR [SEED_FILE...]
use strict;
use warnings;
use File::Temp qw(tempdir);

my ($pkes, $seconds, $findings, @seedfiles) = @ARGV;
die "usage: pkes_mutate.pl PKES SECONDS FINDINGS_DIR [SEED_FILE...]\n" unless defined $findings;
mkdir $findings;
my @seeds = (
    "\$r = 4.7k\n\$c = 1/(2*pi*\$r*1k)\nr r1 \$r in out\nc c1 \${2*\$c} out gnd\n",
    "\$n = 3\nsec1: for \$i = 1 to \$n\nr r\$i 1k n\${\$i-1} n\$i\nsec1+:\nuinput n0\n",
    "a1: for \$i = 0 to 2 step 0.5\nb2: for \$j = \$i to 3\nc c\${\$i*10+\$j} 1n a b\nb2+:\na1+:\n",
    "\$x = sqrt(2) * exp(1) ^ 2\n\$y = atan(\$x) + ln(\$x) - log10(\$x)\nr r1 \${abs(\$y)} a b # \$z\n",
);
for my $f (@seedfiles) {
    open(my $in, '<', $f) or next;
    local $/;
    push @seeds, scalar <$in>;
}
my @words = ('$', '${', '}', '{', '(', ')', ':', '+:', 'for ', ' to ', ' step ', '$i', '$x',
             '1e308', '1e-320', '-1e308', '0', '-0', '1e20', '0.1', 'pi', 'sqrt(', 'ln(',
             '^', '*', '/', '-', '+', "\n", "\r", "\t", '#', ' ', 'l1: for $i = 1 to 1e9',
             'l1+:', '$x = ', 'nan', 'inf', "\0", "\xff");

my $work = tempdir(CLEANUP => 1);
my $end = time + $seconds;
my ($runs, $found) = (0, 0);
srand(1);
while (time < $end) {
    my $text = $seeds[int(rand(@seeds))];
    for (1 .. 1 + int(rand(6))) {
        my $kind = int(rand(6));
        my $at = length($text) ? int(rand(length($text))) : 0;
        if ($kind == 0) {
            substr($text, $at, 1, chr(int(rand(128)))) if length($text);
        } elsif ($kind == 1) {
            substr($text, $at, 1 + int(rand(4)), '') if length($text);
        } elsif ($kind == 2) {
            substr($text, $at, 0, $words[int(rand(@words))]);
        } elsif ($kind == 3) {
            my @l = split /(?<=\n)/, $text;
            my $i = int(rand(@l || 1));
            splice(@l, $i, 0, $l[$i] // "\n");
            $text = join('', @l);
        } elsif ($kind == 4) {
            my @l = split /(?<=\n)/, $text;
            splice(@l, int(rand(@l || 1)), 1);
            $text = join('', @l);
        } else {
            my @n = ('1e308', '1e-308', '-5', '0', '1e15', '3.5');
            $text =~ s/(\d+(\.\d*)?)/rand() < 0.3 ? $n[int(rand(@n))] : $1/ge;
        }
    }
    unlink glob("$work/*");
    my $input = "$work/m.kes";
    open(my $out, '>', $input) or die;
    print $out $text;
    close($out);
    $runs++;
    my $pid = fork();
    die "fork: $!" unless defined $pid;
    if ($pid == 0) {
        open(STDOUT, '>', "$work/stdout");
        open(STDERR, '>', "$work/stderr");
        $ENV{KES_PROGRAM} = '/bin/true';
        exec('perl', $pkes, '-n', $input) or exit 127;
    }
    my $status;
    eval {
        local $SIG{ALRM} = sub { die "timeout\n" };
        alarm 20;
        waitpid($pid, 0);
        $status = $?;
        alarm 0;
    };
    my $problem;
    if ($@) {
        kill 'KILL', $pid;
        waitpid($pid, 0);
        $problem = 'hang';
    } else {
        my $err = '';
        if (open(my $e, '<', "$work/stderr")) {
            local $/;
            $err = <$e> // '';
        }
        if ($status != 0 && $status != 256) {
            $problem = "status $status";
        } elsif ($err =~ / at \S+ line \d+/) {
            $problem = 'Perl complained';
        } elsif ($status == 256 && $err !~ /\*\*\* Error: /) {
            $problem = 'status 1 without a message';
        } elsif ($status == 0) {
            my $exp = "$input.expanded";
            my $head;
            if (open(my $x, '<', $exp)) {
                $head = <$x>;
            }
            $problem = 'no whole expanded file'
                unless defined $head && $head =~ /^# expanded by pkes from /;
        }
        $problem = 'a temporary was left' if !$problem && grep { /\.tmp$/ } glob("$work/*");
    }
    if ($problem) {
        $found++;
        my $name = sprintf('%s/pkes-%d.kes', $findings, $found);
        open(my $f, '>', $name) or die;
        print $f $text;
        close($f);
        print "FINDING ($problem): $name\n";
    }
}
print "pkes mutation harness: $runs runs, $found findings\n";
exit($found ? 1 : 0);
