-- A name stored before the name rule keeps working: the rule is checked
-- where a name is written (a new row, or a name that changes), no longer by
-- constraints, which PostgreSQL checks on every later update of a row
-- whatever that update changes. A phone's approved sign-in is handed over
-- only while the session that approved it lasts. Applied as one transaction:
-- a failure leaves nothing half-done.
begin;

-- ------------------------------------------------------------------ names --
-- The previous migration's constraints left the names stored before them
-- unchecked, but every update of such a row (a heartbeat, the report-sharing
-- switch, a new photo, a claim being withdrawn) was checked against the whole
-- row and refused. A name stored earlier now stays as it is, shown as it was
-- chosen, until it is changed; the name written then is held to the rule.

alter table public.devices
  drop constraint devices_label_plain,
  drop constraint devices_platform_plain;
alter table private.pair_claims
  drop constraint pair_claims_label_plain,
  drop constraint pair_claims_platform_plain;
alter table public.profiles drop constraint profiles_display_name_plain;

-- The columns named by the trigger's arguments, where the row is new or the
-- column changes: a name there is not empty and private.plain_name() takes
-- it. A refusal is a check violation, as the constraints' was.
create function private.check_names() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  field text;
  chosen text;
begin
  foreach field in array tg_argv loop
    chosen := to_jsonb(new) ->> field;
    if chosen is not null
       and (tg_op = 'INSERT' or chosen is distinct from to_jsonb(old) ->> field)
       and (chosen = '' or not private.plain_name(chosen)) then
      raise exception 'A name must be plain text on one line, without hidden characters.'
        using errcode = 'check_violation', table = tg_table_name, column = field;
    end if;
  end loop;
  return new;
end $$;
revoke all on function private.check_names() from public;

create trigger steward_device_names before insert or update of label, platform on public.devices
  for each row execute function private.check_names('label', 'platform');
create trigger steward_claim_names before insert or update of label, platform on private.pair_claims
  for each row execute function private.check_names('label', 'platform');
create trigger steward_profile_names before insert or update of display_name on public.profiles
  for each row execute function private.check_names('display_name');

-- ------------------------------------------------ approved phone sign-ins --
-- The session of the account holder that approved a phone's sign-in; the
-- phone is handed a session of its own only while that one lasts, so
-- signing out (there, or everywhere) withdraws an approval not yet picked up.
-- Empty for approvals made before, and by a token naming no session.

alter table private.pair_claims add column approved_session uuid;

commit;
