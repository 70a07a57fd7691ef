#!/usr/bin/perl
# Compares what keylist --json says of index files with what Perl's
# XBase::Index reads from them: tags, keys and FOR texts.
#   xbase_cross_check.pl JSON-LINES-FILE INDEX-FILE...
# Prints "checked N keys" when all agree, else one line per difference.
use strict;
use warnings;
use JSON::PP;
use XBase::Index;

my ($json_file, @files) = @ARGV;
my %listed;  # path -> [objects]
open(my $in, '<', $json_file) or die "$json_file: $!";
while (my $line = <$in>) {
    my $o = JSON::PP->new->utf8->decode($line);
    push @{$listed{$o->{path}}}, $o;
}

my @differences;
my $checked = 0;
# xBase expressions do not depend on case, and XBase::Index gives NTX keys
# upper-cased where keylist --json gives them as stored.
sub same { my ($what, $ours, $theirs) = @_; $ours //= ''; $theirs //= '';
    push @differences, "$what: keylist '$ours', XBase::Index '$theirs'" if uc($ours) ne uc($theirs); }

for my $file (@files) {
    my $ours = $listed{$file} or do { push @differences, "$file: not listed by keylist"; next };
    my $index = XBase::Index->new($file, 'type' => 'char') or do { push @differences, "$file: XBase::Index: " . XBase::Index->errstr; next };
    my @tags = $index->{tags} ? @{$index->{tags}} : (undef);
    same("$file: number of keys", scalar(@$ours), scalar(@tags));
    # XBase::Index gives a CDX's tags in its directory's name order, keylist
    # in the order of their headers in the file: tags are matched by name.
    my %by_tag = map { (uc($_->{tag} // ''), $_) } @$ours;
    for my $i (0 .. $#tags) {
        my $tag = $tags[$i];
        my $one = defined $tag ? XBase::Index->new($file, 'type' => 'char', 'tag' => $tag) : $index;
        my $o = (defined $tag ? $by_tag{uc $tag} : $ours->[0]) // {};
        # A single-key file's order name (an NTX's) is not read by XBase::Index.
        same("$file: tag $i", $o->{tag}, $tag) if defined $tag;
        same("$file: key of " . ($tag // 'the index'), $o->{key}, $one->{key_string});
        my $for = $one->{for_string};
        $for = undef if defined $for && $for !~ /\S/;
        same("$file: FOR of " . ($tag // 'the index'), $o->{for}, $for);
        ++$checked;
    }
}
print @differences ? join("\n", @differences) . "\n" : "checked $checked keys\n";
