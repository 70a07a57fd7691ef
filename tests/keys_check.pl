#!/usr/bin/perl
# Compares the keys keylist --keys --json walked with an engine's own walk
# of the same files (keys.jsonl): per order the same keys, in the same
# order, with the same record numbers and the same values of the same JSON
# type (text, number, "YYYYMMDD" text, true/false).
#   keys_check.pl JSON-LINES-FILE KEYS-JSONL FOLDER
# Prints "checked N orders, M keys" when all agree, else one line per
# difference (the first of each order). Only the files listed are
# compared (a header object, with its key expression, lists a file); key
# objects are those with a record number, and an order without keys has
# none.
use strict;
use warnings;
use B;
use JSON::PP;

my ($json_file, $keys_file, $folder) = @ARGV;
# Cpanel::JSON::XS where it is installed reads the engine's 4.7 MB of keys
# in a fraction of JSON::PP's time.
my $json = (eval { require Cpanel::JSON::XS; Cpanel::JSON::XS->new->utf8 }) // JSON::PP->new->utf8;
my (%listed, %broken, %files);
open(my $in, '<', $json_file) or die "$json_file: $!";
while (my $line = <$in>) {
    my $o = $json->decode($line);
    (my $file = $o->{path}) =~ s{^\Q$folder\E/}{};
    $files{$file} = 1 if exists $o->{key};
    push @{$listed{$file}{$o->{order}}}, [$o->{record}, $o->{value}] if exists $o->{record};
    $broken{"$file order $o->{order}"} = $o->{broken} if exists $o->{broken};
}

# What JSON type a decoded value had.
sub kind {
    my ($v) = @_;
    return 'boolean' if JSON::PP::is_bool($v) || (defined &Cpanel::JSON::XS::is_bool && Cpanel::JSON::XS::is_bool($v));
    my $flags = B::svref_2object(\$v)->FLAGS;
    return ($flags & (B::SVp_IOK | B::SVp_NOK)) && !($flags & B::SVp_POK) ? 'number' : 'text';
}

sub same_value {
    my ($ours, $theirs) = @_;
    return 0 if kind($ours) ne kind($theirs);
    return ($ours ? 1 : 0) == ($theirs ? 1 : 0) if kind($theirs) eq 'boolean';
    return abs($ours - $theirs) <= 1e-9 * (abs($theirs) > 1 ? abs($theirs) : 1) if kind($theirs) eq 'number';
    return $ours eq $theirs;
}

sub shown { my ($v) = @_; kind($v) eq 'text' ? "'$v'" : JSON::PP->new->allow_nonref->encode($v) }

my @differences;
my ($orders, $keys) = (0, 0);
open(my $oracle, '<', $keys_file) or die "$keys_file: $!";
while (my $line = <$oracle>) {
    my $o = $json->decode($line);
    next unless exists $o->{keys} && $files{$o->{file}};
    my $what = "$o->{file} order $o->{order}";
    push @differences, "$what: broken: $broken{$what}" if exists $broken{$what};
    my $ours = $listed{$o->{file}}{$o->{order}} // [];
    my $theirs = $o->{keys};
    push @differences, "$what: " . scalar(@$ours) . " keys walked, the engine's " . scalar(@$theirs)
        if @$ours != @$theirs;
    for my $i (0 .. $#$theirs) {
        my ($a, $b) = ($ours->[$i] // [0, ''], $theirs->[$i]);
        if ($a->[0] != $b->[0] || !same_value($a->[1], $b->[1])) {
            push @differences, "$what key " . ($i + 1) . ": record $a->[0] value " . shown($a->[1]) .
                ", the engine's record $b->[0] value " . shown($b->[1]);
            last;
        }
    }
    ++$orders;
    $keys += @$theirs;
}
print @differences ? join("\n", @differences) . "\n" : "checked $orders orders, $keys keys\n";
