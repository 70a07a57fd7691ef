#!/usr/bin/perl
# Compares what keylist --json says of the engine's index files with the
# engine's own reading of them (oracle.jsonl): per file the same orders in
# the same order, each with its tag, key, FOR, unique, descending and
# format.
#   engine_oracle_check.pl JSON-LINES-FILE ORACLE-FILE FOLDER
# Prints "checked N orders of M files" when all agree, else one line per
# difference. A file the engine could not read back must still be listed.
use strict;
use warnings;
use JSON::PP;

my ($json_file, $oracle_file, $folder) = @ARGV;
my $json = JSON::PP->new->utf8;
my (%listed, %expected, %unreadable);
open(my $in, '<', $json_file) or die "$json_file: $!";
while (my $line = <$in>) {
    my $o = $json->decode($line);
    (my $file = $o->{path}) =~ s{^\Q$folder\E/}{};
    push @{$listed{$file}}, $o;
}
open(my $oracle, '<', $oracle_file) or die "$oracle_file: $!";
while (my $line = <$oracle>) {
    my $o = $json->decode($line);
    if (exists $o->{error}) { $unreadable{$o->{file}} = 1; next }
    push @{$expected{$o->{file}}}, $o;
}

my %format = (DBFNTX => 'NTX', DBFCDX => 'CDX', SIXCDX => 'CDX', DBFNSX => 'NSX');
my @differences;
my $checked = 0;
sub differ { push @differences, join('', @_) }
sub text { defined $_[0] ? "'$_[0]'" : 'null' }

for my $file (sort keys %expected) {
    my $ours = $listed{$file} // [];
    my @theirs = sort { $a->{order} <=> $b->{order} } @{$expected{$file}};
    differ("$file: ", scalar(@$ours), " orders listed, the engine has ", scalar(@theirs)) if @$ours != @theirs;
    for my $i (0 .. $#theirs) {
        my ($o, $e) = ($ours->[$i] // {}, $theirs[$i]);
        my $what = "$file order $e->{order}";
        differ("$what: order ", $i + 1, ", the engine numbers it $e->{order}") if $e->{order} != $i + 1;
        # An order stored without a name is named by the engine after its file.
        (my $stem = uc $file) =~ s{^.*/|\.[^.]*$}{}g;
        my $tag = $o->{tag} // $stem;
        differ("$what: tag ", text($o->{tag}), ", the engine's '$e->{tag}'") if uc($tag) ne $e->{tag};
        differ("$what: key ", text($o->{key}), ", the engine's '$e->{key}'") if ($o->{key} // "\0") ne $e->{key};
        my $for = $o->{for} // '';
        differ("$what: FOR ", text($o->{for}), ", the engine's '$e->{for}'") if $for ne $e->{for};
        for my $flag ('unique', 'descending') {
            my $ours_flag = $o->{$flag} ? 1 : 0;
            my $theirs_flag = $e->{$flag} ? 1 : 0;
            differ("$what: $flag $ours_flag, the engine's $theirs_flag") if $ours_flag != $theirs_flag;
        }
        my $f = $o->{format} // 'null';
        differ("$what: format $f, the engine's driver $e->{driver}") if $f ne $format{$e->{driver}};
        ++$checked;
    }
}
for my $file (sort keys %unreadable) {
    differ("$file: not listed") unless $listed{$file};
}
printf "%s", @differences ? join("\n", @differences) . "\n"
    : sprintf("checked %d orders of %d files\n", $checked, scalar(keys %expected) + scalar(keys %unreadable));
